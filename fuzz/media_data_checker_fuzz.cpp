// Hostile clusters for following a clip without its movie box across a medium: NAL units and
// sound that break off at cluster ends, telemetry headers of any length, clusters that look alike.
// The search ends, places each cluster of the medium once at most and only clusters it has.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>
#include <span>
#include <stop_token>
#include <vector>

#include "fuzz_walk_pattern.hpp"
#include "rebuild/cluster_index.hpp"
#include "rebuild/continuation_search.hpp"
#include "rebuild/media_data_checker.hpp"
#include "storage/source.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 6) return 0;
  // The first bytes choose the stream (codec, length bytes, sound, telemetry), the cluster size and
  // where the media data begins; the rest is the medium.
  const pellora::WalkPattern pattern = pellora::fuzz::WalkPatternOf(data);
  const std::uint32_t cluster_bytes = 512u << (data[4] & 3);
  const std::uint64_t data_begin = data[5] % 64;
  const auto bytes = std::make_shared<const std::vector<std::byte>>(reinterpret_cast<const std::byte*>(data) + 6,
                                                                    reinterpret_cast<const std::byte*>(data) + size);
  const std::uint64_t count = bytes->size() / cluster_bytes;
  if (count == 0) return 0;
  pellora::MemorySource medium(bytes);
  const pellora::ClusterIndex index(
      pellora::ClusterGeometry{.origin = 0, .cluster_bytes = cluster_bytes, .count = count}, std::vector<bool>(count),
      {}, {});
  std::stop_source ended;
  pellora::MediaDataChecker checker(pattern, data_begin, cluster_bytes, ended);
  pellora::ContinuationRequest request;
  request.length = count * cluster_bytes;
  request.budget.tests = 512;
  request.stop = ended.get_token();
  pellora::MediumBytes reads(medium);
  const pellora::ContinuationResult result = pellora::FindContinuation(index, reads, checker, request);
  std::set<std::uint64_t> placed;
  for (const std::uint64_t cluster : result.clusters)
    if (cluster >= count || !placed.insert(cluster).second) std::abort();
  if (result.clusters.size() > count) std::abort();
  return 0;
}
