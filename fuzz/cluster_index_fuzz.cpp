// Hostile media for the cluster index and the continuation search: any bytes, cut into chunks of
// any size, give an index whose clusters lie inside the range and whose lists stay bounded; a
// search over it ends, places no cluster twice and none that is not free, and its byte runs add
// up to the file's length.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>
#include <span>
#include <vector>

#include "rebuild/cluster_index.hpp"
#include "rebuild/continuation_search.hpp"
#include "storage/source.hpp"

namespace {

// Says what the bytes at a cluster's start say: the low bits of its first byte pick the answer,
// so that the fuzzer steers the walk through every road.
class ByteChecker final : public pellora::ContinuationChecker {
 public:
  void Prepare(std::uint64_t file_cluster, pellora::PlacedBytes& placed) override {
    file_cluster_ = file_cluster;
    (void)placed.Bytes(file_cluster > 0 ? file_cluster - 1 : 0, 2);
  }
  pellora::ClusterJudgement Test(pellora::CandidateCluster& candidate) override {
    const std::span<const std::byte> head = candidate.Bytes(0, 2);
    if (head.size() != 2) return {pellora::ClusterFit::kBreaks};
    const auto first = std::to_integer<unsigned>(head[0]);
    const auto second = std::to_integer<unsigned>(head[1]);
    if ((first & 3) == 0) return {pellora::ClusterFit::kSilent};
    return {second == (file_cluster_ & 0xFF) ? pellora::ClusterFit::kFits : pellora::ClusterFit::kBreaks};
  }

 private:
  std::uint64_t file_cluster_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 8) return 0;
  const std::size_t chunk = 512 * (1 + data[0] % 8);
  const std::uint64_t file_clusters = 1 + data[1] % 64;
  const std::uint64_t first_cluster = data[2] % 16;
  const std::uint64_t range_begin = 512 * (data[3] % 4);
  const auto medium = std::make_shared<const std::vector<std::byte>>(reinterpret_cast<const std::byte*>(data) + 8,
                                                                     reinterpret_cast<const std::byte*>(data) + size);
  const std::uint64_t range_end = medium->size();
  if (range_begin >= range_end) return 0;

  pellora::ClusterIndexBuilder builder(
      range_begin, range_end,
      [](const std::uint8_t* sector) -> std::optional<std::uint32_t> {
        if (sector[0] == 0xFF && sector[1] == 0xD8) return 1;
        return std::nullopt;
      },
      std::nullopt, {pellora::FourCc("moov"), pellora::FourCc("ftyp")},
      pellora::ClusterIndexBuilder::Limits{.max_starts = 64, .max_boxes = 64});
  for (std::uint64_t at = range_begin - range_begin % 512; at < range_end; at += chunk) {
    const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(chunk, range_end - at)) / 512 * 512;
    if (length == 0) break;
    builder.TakeChunk(at, std::span<const std::byte>(*medium).subspan(at, length));
  }
  pellora::ClusterIndex index = std::move(builder).Finish();
  const pellora::ClusterGeometry& geometry = index.Geometry();
  if (index.FileStarts().size() > 64 || index.Boxes().size() > 64) std::abort();
  if (geometry.cluster_bytes < pellora::kMinInferredCluster || geometry.cluster_bytes > pellora::kMaxInferredCluster)
    std::abort();
  if (geometry.count > 0 && geometry.Offset(geometry.count) > range_end) std::abort();
  for (const pellora::FoundBox& box : index.Boxes())
    if (box.offset < range_begin || box.size > range_end - box.offset) std::abort();
  if (geometry.count == 0) return 0;
  if (data[4] & 1) index.Take(data[5] % geometry.count, data[6] % 8);

  pellora::MemorySource source(medium);
  pellora::MediumBytes bytes(source, 4);
  ByteChecker checker;
  pellora::ContinuationRequest request;
  request.first_cluster = first_cluster % geometry.count;
  request.length = file_clusters * geometry.cluster_bytes - data[7] % 7;
  request.budget.nearby = 1 + data[5] % 16;
  request.budget.tests = 1 + data[6] * 4u;
  request.budget.lookahead = 1 + data[7] % 8;
  if (data[4] & 2) request.fixed.push_back({1u + data[5] % 4u, data[6] % geometry.count, 1u + data[7] % 3u});
  const pellora::ContinuationResult result = pellora::FindContinuation(index, bytes, checker, request);
  if (result.tests > request.budget.tests || result.clusters.size() != result.how.size()) std::abort();
  std::set<std::uint64_t> seen;
  for (const std::uint64_t cluster : result.clusters) {
    if (cluster >= geometry.count || !seen.insert(cluster).second) std::abort();
    if (cluster != request.first_cluster && !index.Free(cluster)) std::abort();
  }
  std::uint64_t total = 0;
  for (const pellora::MediumRun& run : pellora::ByteRuns(geometry, result, request.length)) total += run.length;
  if (!result.clusters.empty() && result.clusters.size() * std::uint64_t{geometry.cluster_bytes} >= request.length &&
      total != request.length)
    std::abort();
  return 0;
}
