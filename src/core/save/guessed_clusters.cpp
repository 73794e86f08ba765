/*
 * Turns a deleted file's guessed cluster runs into byte runs on its device and back, and finds the
 * cluster geometry of the file's volume that those runs are measured against. ReadGuessedPlace
 * brings these together: the volume's clusters come from VolumeClusters, the guess comes from
 * GuessedRuns as medium runs, and the device is opened. PlaceRebuilt later takes pieces found on
 * that device, records them as cluster runs through ClusterRunsOf, and installs a copy that reads
 * them from the device the place holds.
 */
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
    // Extents number clusters as the file system does, with the first data cluster as 2, while the
    // geometry counts from 0, hence the subtraction. A run below 2, or one reaching past the
    // geometry's count, makes the whole guess unusable.
    if (run.first < kFirstDataCluster || run.first - kFirstDataCluster + run.count > geometry.count) return {};
    // Only the bytes still owed are taken. With 4096-byte clusters and 10000 bytes left, a
    // 3-cluster run gives 10000 bytes, not 12288.
    const std::uint64_t length = std::min(left, run.count * geometry.cluster_bytes);
    runs.push_back({geometry.Offset(run.first - kFirstDataCluster), length});
    left -= length;
  }
  // Runs that end before the length leave the guess short, which counts as no guess.
  if (left != 0) return {};
  return runs;
}

std::vector<ClusterRun> ClusterRunsOf(const ClusterGeometry& geometry, const std::vector<MediumRun>& pieces) {
  std::vector<ClusterRun> runs;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const std::optional<std::uint64_t> first = geometry.ClusterStartingAt(pieces[i].offset);
    const bool last = i + 1 == pieces.size();
    // Each piece must begin on a cluster, and each piece but the last must fill whole clusters;
    // the last is rounded up. Touching pieces merge: with 4096-byte clusters, 8192 bytes at index
    // cluster 10 followed by 100 bytes at 12 give one run {12, 3} in file system numbering. Any
    // misfit gives no runs.
    if (!first || (!last && pieces[i].length % geometry.cluster_bytes != 0)) return {};
    const std::uint64_t count = (pieces[i].length + geometry.cluster_bytes - 1) / geometry.cluster_bytes;
    if (!runs.empty() && runs.back().first + runs.back().count == *first + kFirstDataCluster)
      runs.back().count += count;
    else
      runs.push_back({*first + kFirstDataCluster, count});
  }
  return runs;
}

// The clusters of the file's volume. The file system at the start of the searched range gives them
// with its live ones when it is the volume's own (a Basic Search; a Deep Search of a card
// formatted again alike); where the volume lies elsewhere or another file system was made over it,
// its place gives them and nothing counts as live (the allocation read would be another's).
std::optional<FileSystemClusters> VolumeClusters(const FoundVolumes& volumes, SectorAccess& sectors,
                                                 std::uint32_t volume) {
  const PartitionParams& partition = volumes.Partition();
  std::optional<FileSystemClusters> read =
      ReadFileSystemClusters(sectors, volumes.DevicePath(), partition.StartSector, partition.EndSector);
  const std::optional<ClusterPlace> place = volumes.Clusters(volume);
  // Without a known place, the file system read at the range's start is used only when it is the
  // sole volume.
  if (!place) return volumes.Count() == 1 ? read : std::nullopt;
  const std::uint64_t cluster_bytes = place->cluster_bytes;
  // The place may number its first cluster at most 2.
  if (cluster_bytes == 0 || cluster_bytes > UINT32_MAX || place->first > kFirstDataCluster) return std::nullopt;
  // The origin is where file system cluster 2 lies. For example, first 0 with 4096-byte clusters
  // puts it 8192 bytes past first_byte.
  const std::uint64_t skipped = (kFirstDataCluster - place->first) * cluster_bytes;
  if (place->first_byte > UINT64_MAX - skipped) return std::nullopt;
  const std::uint64_t origin = place->first_byte + skipped;
  // The read file system is kept, with its live clusters, only when its geometry matches this one
  // exactly.
  if (read && read->geometry.origin == origin && read->geometry.cluster_bytes == cluster_bytes) return read;
  const std::uint64_t end =
      partition.EndSector > UINT64_MAX / kSectorSize ? UINT64_MAX : partition.EndSector * kSectorSize;
  if (end <= origin) return std::nullopt;
  FileSystemClusters clusters;
  clusters.geometry.basis = ClusterGeometry::Basis::kFileSystem;
  clusters.geometry.origin = origin;
  clusters.geometry.cluster_bytes = static_cast<std::uint32_t>(cluster_bytes);
  clusters.geometry.count = (end - origin) / cluster_bytes;
  return clusters;
}

}  // namespace

std::optional<GuessedPlace> ReadGuessedPlace(const FoundVolumes& volumes, SectorAccess& sectors,
                                             const FileListRow& file, const Extents& extents) {
  std::optional<FileSystemClusters> clusters = VolumeClusters(volumes, sectors, file.ref.volume);
  if (!clusters) return std::nullopt;
  GuessedPlace place;
  place.guess = GuessedRuns(clusters->geometry, extents);
  if (place.guess.empty()) return std::nullopt;
  // The device is opened only once the guess fits the volume. The clusters are moved in last
  // because the guess was read from their geometry.
  place.medium = sectors.OpenDevice(volumes.DevicePath());
  if (!place.medium) return std::nullopt;
  place.clusters = std::move(*clusters);
  const std::uint64_t read_limit = volumes.Partition().ReadLimitBytes;
  // A read limit of 0 means none, so the place keeps its maximum.
  if (read_limit != 0) place.read_limit = read_limit;
  return place;
}

void PlaceRebuilt(FoundContent& content, const GuessedPlace& place, std::vector<MediumRun> pieces, Verdict verdict) {
  content.extents.rule = PlacementRule::kRebuilt;
  // The runs are computed from pieces before the pieces are moved into the copy below.
  content.extents.runs = ClusterRunsOf(place.clusters.geometry, pieces);
  content.extents.verdict = std::move(verdict);
  // The copy holds the device by shared pointer, so the device stays open after place is gone. It
  // copies the pieces in file order, reusing one buffer, and returns the first end that is not
  // complete.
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
