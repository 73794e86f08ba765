// Hostile media for the rebuild of one deleted clip in its window: any bytes as the volume's
// clusters, any first cluster and length (as a damaged entry gives them), any live clusters. The
// rebuild ends, and a clip it rebuilds lies in runs inside the volume that add up to its length.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "rebuild/file_window_index.hpp"
#include "storage/source.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t kHeader = 16;
  if (size < kHeader) return 0;
  pellora::FileSystemClusters clusters;
  clusters.geometry.cluster_bytes = 512u << (data[0] % 4);
  clusters.geometry.origin = 512 * (data[1] % 4);
  const auto medium = std::make_shared<const std::vector<std::byte>>(reinterpret_cast<const std::byte*>(data) + kHeader,
                                                                     reinterpret_cast<const std::byte*>(data) + size);
  if (medium->size() <= clusters.geometry.origin) return 0;
  clusters.geometry.count = (medium->size() - clusters.geometry.origin) / clusters.geometry.cluster_bytes;
  if (clusters.geometry.count == 0) return 0;
  // Every n-th cluster live, from an offset; n = 0: none (an allocation not read).
  if (const unsigned every = data[2] % 8; every != 0) {
    clusters.live.resize(clusters.geometry.count);
    for (std::uint64_t c = data[3] % every; c < clusters.geometry.count; c += every) clusters.live[c] = true;
  }
  std::uint64_t length = 0;
  for (int i = 0; i < 8; ++i) length = (length << 8) | data[4 + i];
  // Mostly lengths that fit the medium, sometimes any an entry could claim.
  if ((data[12] & 1) == 0) length %= medium->size() + 1;
  const std::uint64_t first = (std::uint64_t{data[13]} << 8 | data[14]) % clusters.geometry.count;
  const pellora::ClusterGeometry geometry = clusters.geometry;

  pellora::MemorySource source(medium);
  const pellora::RebuiltVideo video = pellora::RebuildClipInWindow(source, std::move(clusters), first, length, {});
  if (!video.rebuilt) return 0;
  std::uint64_t total = 0;
  const std::uint64_t end = geometry.Offset(geometry.count);
  for (const pellora::MediumRun& run : video.extents.runs) {
    if (run.offset < geometry.origin || run.offset > end || run.length > end - run.offset) std::abort();
    total += run.length;
  }
  if (total != video.length || video.length > length || video.checked_samples > video.samples) std::abort();
  return 0;
}
