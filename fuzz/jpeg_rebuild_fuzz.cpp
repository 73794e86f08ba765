// A hostile medium for the photo rebuilding: every photo start on it whose decode breaks is
// rebuilt from the medium's free clusters. The search ends within its budget, and a photo it calls
// complete lies on the medium, in pieces that do not overlap, starts where the photo starts, and
// decodes cleanly to its end as laid out.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "rebuild/jpeg_rebuild.hpp"
#include "storage/source.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // The first byte chooses the cluster size (512 bytes to 4 KiB); the rest is the medium, padded to
  // whole clusters.
  const std::uint32_t cluster = 512u << (data[0] & 3);
  auto medium = std::make_shared<std::vector<std::byte>>(reinterpret_cast<const std::byte*>(data + 1),
                                                         reinterpret_cast<const std::byte*>(data + size));
  medium->resize((medium->size() + cluster - 1) / cluster * cluster, std::byte{0});
  const std::uint64_t medium_bytes = medium->size();

  std::vector<pellora::FileStart> starts;
  for (std::uint64_t at = 0; at + 3 <= medium_bytes; at += 512)
    if ((*medium)[at] == std::byte{0xFF} && (*medium)[at + 1] == std::byte{0xD8} &&
        (*medium)[at + 2] == std::byte{0xFF})
      starts.push_back({at, 0});
  pellora::ClusterGeometry geometry;
  geometry.cluster_bytes = cluster;
  geometry.count = medium_bytes / cluster;
  pellora::ClusterIndex index(geometry, {}, starts, {});
  pellora::MemorySource source(medium);
  pellora::ScanDataMap map(0, medium_bytes);
  map.Note(0, *medium);
  const std::vector<std::uint64_t> candidates = pellora::JpegCandidates(index, map);

  const pellora::PieceSearchBudget budget{.checks = 60, .max_pieces = 8};
  for (std::size_t k = 0; k < std::min<std::size_t>(starts.size(), 3); ++k) {
    const std::uint64_t start = starts[k].offset;
    const std::uint64_t limit = medium_bytes - start;
    const pellora::JpegCheck one_run =
        pellora::CheckJpegPieces(source, std::vector<pellora::MediumRun>{{start, limit}});
    if (pellora::JpegKeptLength(geometry, map, start, one_run, budget) > limit) std::abort();
    if (one_run.outcome != pellora::JpegOutcome::kBroken || one_run.fault_scan == 0) continue;
    const pellora::JpegRebuild photo =
        pellora::RebuildJpeg(index, source, candidates, map, start, limit, one_run, budget, {});
    if (photo.search.checks > budget.checks) std::abort();
    if (!photo.complete) continue;
    if (photo.runs.empty() || photo.runs.front().offset != start || photo.runs.size() > budget.max_pieces) std::abort();
    std::uint64_t length = 0;
    std::vector<pellora::MediumRun> sorted = photo.runs;
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.offset < b.offset; });
    for (std::size_t i = 0; i < sorted.size(); ++i) {
      const pellora::MediumRun& run = sorted[i];
      if (run.length == 0 || run.offset > medium_bytes || run.length > medium_bytes - run.offset) std::abort();
      if (i > 0 && sorted[i - 1].offset + sorted[i - 1].length > run.offset) std::abort();
      length += run.length;
    }
    if (length != photo.length || length > limit) std::abort();
    if (pellora::CheckJpegPieces(source, photo.runs).outcome != pellora::JpegOutcome::kClean) std::abort();
    for (const pellora::MediumRun& run : photo.runs) {
      const auto first = geometry.ClusterOf(run.offset);
      const auto last = geometry.ClusterOf(run.offset + run.length - 1);
      if (first && last) index.Take(*first, *last - *first + 1);
    }
  }
  return 0;
}
