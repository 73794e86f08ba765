/*
 * Maps a file's cluster runs onto byte runs of its device, using the first byte and cluster number
 * that a volume's place gives, and stops once the file's length is covered.
 */
#include "save/medium_runs.hpp"

#include <algorithm>

namespace pellora {

std::vector<MediumRun> MediumRunsOf(const Extents& extents, const ClusterPlace& place) {
  std::vector<MediumRun> runs;
  // A zero cluster size would divide by zero below.
  if (place.cluster_bytes == 0) return runs;
  if (extents.rule == PlacementRule::kNoData || extents.rule == PlacementRule::kResident ||
      extents.rule == PlacementRule::kUnplaced)
    return runs;
  std::uint64_t left = extents.length;
  for (const ClusterRun& run : extents.runs) {
    if (left == 0) break;
    // Runs below the place's first cluster, and empty runs, are skipped, so the result may cover
    // less than the length.
    if (run.first < place.first || run.count == 0) continue;
    // A run from a damaged record may name more clusters than any medium holds.
    const std::uint64_t cluster = run.first - place.first;
    if (cluster > (UINT64_MAX - place.first_byte) / place.cluster_bytes) continue;
    const std::uint64_t offset = place.first_byte + cluster * place.cluster_bytes;
    // room keeps offset plus the run's bytes within 64 bits. With first 2, first_byte 1048576,
    // 4096-byte clusters, run {10, 4} and 10000 bytes left, this gives offset 1081344 and 10000
    // bytes.
    const std::uint64_t room = (UINT64_MAX - offset) / place.cluster_bytes;
    const std::uint64_t bytes = std::min(std::min(run.count, room) * place.cluster_bytes, left);
    runs.push_back({offset, bytes});
    left -= bytes;
  }
  return runs;
}

}  // namespace pellora
