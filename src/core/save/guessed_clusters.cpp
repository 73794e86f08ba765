#include "save/guessed_clusters.hpp"

#include <algorithm>

#include "rebuild/file_system_clusters.hpp"
#include "storage/extent_copy.hpp"
#include "storage/sector_access.hpp"

namespace pellora {

namespace {

// The guess's clusters as bytes of the medium, the last cut at the file's length.
std::vector<MediumRun> GuessedRuns(const ClusterGeometry& geometry, const Extents& extents) {
  std::vector<MediumRun> runs;
  std::uint64_t left = extents.length;
  for (const ClusterRun& run : extents.runs) {
    if (left == 0) break;
    if (run.first < kFirstDataCluster || run.first - kFirstDataCluster + run.count > geometry.count) return {};
    const std::uint64_t length = std::min(left, run.count * geometry.cluster_bytes);
    runs.push_back({geometry.Offset(run.first - kFirstDataCluster), length});
    left -= length;
  }
  if (left != 0) return {};
  return runs;
}

std::vector<ClusterRun> ClusterRunsOf(const ClusterGeometry& geometry, const std::vector<MediumRun>& pieces) {
  std::vector<ClusterRun> runs;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const std::optional<std::uint64_t> first = geometry.ClusterStartingAt(pieces[i].offset);
    const bool last = i + 1 == pieces.size();
    if (!first || (!last && pieces[i].length % geometry.cluster_bytes != 0)) return {};
    const std::uint64_t count = (pieces[i].length + geometry.cluster_bytes - 1) / geometry.cluster_bytes;
    if (!runs.empty() && runs.back().first + runs.back().count == *first + kFirstDataCluster)
      runs.back().count += count;
    else
      runs.push_back({*first + kFirstDataCluster, count});
  }
  return runs;
}

}  // namespace

std::optional<GuessedPlace> ReadGuessedPlace(const FoundVolumes& volumes, SectorAccess& sectors,
                                             const Extents& extents) {
  if (volumes.Count() != 1) return std::nullopt;
  const PartitionParams& partition = volumes.Partition();
  std::optional<FileSystemClusters> clusters =
      ReadFileSystemClusters(sectors, volumes.DevicePath(), partition.StartSector, partition.EndSector);
  if (!clusters) return std::nullopt;
  GuessedPlace place;
  place.guess = GuessedRuns(clusters->geometry, extents);
  if (place.guess.empty()) return std::nullopt;
  place.medium = sectors.OpenDevice(volumes.DevicePath());
  if (!place.medium) return std::nullopt;
  place.clusters = std::move(*clusters);
  if (partition.ReadLimitBytes != 0) place.read_limit = partition.ReadLimitBytes;
  return place;
}

void PlaceRebuilt(FoundContent& content, const GuessedPlace& place, std::vector<MediumRun> pieces, Verdict verdict) {
  content.extents.rule = PlacementRule::kRebuilt;
  content.extents.runs = ClusterRunsOf(place.clusters.geometry, pieces);
  content.extents.verdict = std::move(verdict);
  content.copy = [medium = place.medium, pieces = std::move(pieces), read_limit = place.read_limit](
                     const ContentSink& sink, const DirectSink&) {
    std::vector<std::byte> buffer;
    for (const MediumRun& piece : pieces) {
      const CopyEnd end = CopyExtent(*medium, piece.offset, piece.length, read_limit, buffer, sink);
      if (end != CopyEnd::kComplete) return end;
    }
    return CopyEnd::kComplete;
  };
}

}  // namespace pellora
