#include "save/guessed_photo.hpp"

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

#include "rebuild/cluster_geometry.hpp"
#include "rebuild/file_system_clusters.hpp"
#include "rebuild/jpeg_rebuild.hpp"
#include "rebuild/medium_bytes.hpp"
#include "save/medium_runs.hpp"
#include "storage/extent_copy.hpp"
#include "storage/sector_access.hpp"

namespace pellora {

namespace {

// A photo larger than this is left unchecked: its bytes are held in memory for the decode.
constexpr std::uint64_t kMostCheckedBytes = std::uint64_t{256} << 20;

// How far past a photo's length its decode may look for where it broke.
constexpr std::uint64_t kLookPast = 64 * 1024;

// The file system numbers its first data cluster 2; the index numbers it 0.
constexpr std::uint64_t kFirstDataCluster = 2;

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

// The rebuilt pieces as the file system's cluster runs, when every piece starts on a cluster and
// all but the last fill theirs (a piece that skipped a foreign block inside a cluster does not).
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

// The clusters of the volume a file lies on: where the search found them. Where the partition
// begins with a boot sector of the same clusters (a Basic Search's one volume, or a card formatted
// again alike), its allocation tells which clusters live files hold. Otherwise the allocation
// there is another file system's, or none: no cluster counts as held, and the decode check alone
// decides what carries a photo on.
std::optional<FileSystemClusters> VolumeClusters(const FoundVolumes& volumes, SectorAccess& sectors,
                                                 const Source& medium, std::uint32_t volume) {
  const std::optional<ClusterPlace> place = volumes.Clusters(volume);
  if (!place || place->cluster_bytes == 0 || place->cluster_bytes > kMaxInferredCluster ||
      place->first > kFirstDataCluster)
    return std::nullopt;
  FileSystemClusters clusters;
  clusters.geometry.cluster_bytes = static_cast<std::uint32_t>(place->cluster_bytes);
  clusters.geometry.origin = place->first_byte + (kFirstDataCluster - place->first) * place->cluster_bytes;
  const std::uint64_t end = medium.SizeBytes();
  clusters.geometry.count =
      end > clusters.geometry.origin ? (end - clusters.geometry.origin) / place->cluster_bytes : 0;
  clusters.geometry.basis = ClusterGeometry::Basis::kFileSystem;
  const PartitionParams& partition = volumes.Partition();
  std::optional<FileSystemClusters> read =
      ReadFileSystemClusters(sectors, volumes.DevicePath(), partition.StartSector, partition.EndSector);
  if (read && read->geometry.origin == clusters.geometry.origin &&
      read->geometry.cluster_bytes == clusters.geometry.cluster_bytes)
    return read;
  return clusters;
}

}  // namespace

bool GuessedPhoto(const FileListRow& file, const FoundContent& content) {
  const PlacementRule rule = content.extents.rule;
  return content.placed && (rule == PlacementRule::kContiguous || rule == PlacementRule::kFreeClusters) &&
         !content.extents.runs.empty() && content.extents.length > 0 && NamedAsJpeg(file.name);
}

std::optional<JpegCheck> CheckPhotoContent(const FoundVolumes& volumes, SectorAccess& sectors, std::uint32_t volume,
                                           const FoundContent& content, std::stop_token stop) {
  const std::uint64_t size = content.extents.length;
  if (!content.placed || size > kMostCheckedBytes) return std::nullopt;
  if (content.extents.rule == PlacementRule::kResident) return CheckJpeg(content.extents.resident);
  if (const std::optional<ClusterPlace> place = volumes.Clusters(volume)) {
    const std::vector<MediumRun> runs = MediumRunsOf(content.extents, *place);
    std::uint64_t placed = 0;
    for (const MediumRun& run : runs) placed += run.length;
    const std::shared_ptr<Source> medium = placed == size ? sectors.OpenDevice(volumes.DevicePath()) : nullptr;
    if (medium) {
      JpegCheckLimits limits;
      limits.max_bytes = size;
      const JpegCheck check = CheckJpegPieces(*medium, runs, limits, stop);
      if (stop.stop_requested()) return std::nullopt;
      return check;
    }
  }
  std::vector<std::byte> bytes;
  if (content.copy) {
    bytes.reserve(static_cast<std::size_t>(size));
    const ContentSink sink([&bytes, &stop](std::span<const std::byte> part) {
      if (stop.stop_requested()) return false;
      bytes.insert(bytes.end(), part.begin(), part.end());
      return true;
    });
    if (content.copy(sink, {}) == CopyEnd::kStopped || stop.stop_requested()) return std::nullopt;
  }
  return CheckJpeg(std::span<const std::byte>(bytes).first(std::min<std::size_t>(bytes.size(), size)));
}

bool PlaceGuessedPhoto(const FoundVolumes& volumes, SectorAccess& sectors, const FileListRow& file,
                       FoundContent& content, std::stop_token stop) {
  if (!GuessedPhoto(file, content)) return false;
  const std::uint64_t size = content.extents.length;
  const std::optional<JpegCheck> guessed = CheckPhotoContent(volumes, sectors, file.ref.volume, content, stop);
  if (!guessed) return true;
  content.extents.verdict = JpegVerdict(*guessed, size);
  if (guessed->outcome != JpegOutcome::kBroken || stop.stop_requested()) return true;
  const PartitionParams& place = volumes.Partition();
  const std::shared_ptr<Source> medium = sectors.OpenDevice(volumes.DevicePath());
  if (!medium) return true;
  std::optional<FileSystemClusters> clusters = VolumeClusters(volumes, sectors, *medium, file.ref.volume);
  if (!clusters) return true;
  const ClusterGeometry geometry = clusters->geometry;
  const std::vector<MediumRun> guess = GuessedRuns(geometry, content.extents);
  if (guess.empty()) return true;

  // The search lays the photo in one run from its first cluster and looks where that breaks.
  const std::uint64_t start = guess.front().offset;
  // It may look past the entry's length: a check notices a break a little after it happened, and a
  // layout that runs past the length is refused below.
  const std::uint64_t limit = size + std::max<std::uint64_t>(geometry.cluster_bytes, kLookPast);
  const JpegCheck one_run = CheckJpegPieces(*medium, std::vector<MediumRun>{{start, limit}});
  if (one_run.outcome != JpegOutcome::kBroken) return true;
  const ClusterIndex index(geometry, std::move(clusters->live), {}, {}, clusters->file_system);
  // No pass read the volume: whether a sector looks like a photo's data is read when it is asked.
  MediumBytes bytes(*medium);
  const ContinuationHint hint = [&bytes](std::uint64_t offset) {
    const std::span<const std::byte> sector = bytes.Get(offset, 512);
    return !sector.empty() && LooksLikeScanData(sector);
  };
  // Candidates near the photo: the budget's nearby clusters before its first and after its length.
  const PieceSearchBudget budget;
  const std::uint64_t at = *geometry.ClusterOf(start);
  const std::uint64_t span = (size + geometry.cluster_bytes - 1) / geometry.cluster_bytes;
  const std::uint64_t from = at > budget.nearby ? at - budget.nearby : 0;
  const std::uint64_t to = std::min(geometry.count, at + span + budget.nearby);
  std::vector<std::uint64_t> candidates;
  for (std::uint64_t cluster = from; cluster < to && !stop.stop_requested(); ++cluster)
    if (cluster != at && index.Free(cluster) && hint(geometry.Offset(cluster))) candidates.push_back(cluster);
  const JpegRebuild rebuilt = RebuildJpeg(index, *medium, candidates, hint, start, limit, one_run, budget, stop);
  if (!rebuilt.complete || rebuilt.length == 0 || rebuilt.length > size) return true;

  // The entry's length counts what follows the picture's end too (rarely more than padding).
  std::vector<MediumRun> pieces = rebuilt.runs;
  std::uint64_t laid = 0;
  for (const MediumRun& piece : pieces) laid += piece.length;
  if (laid < size) pieces.back().length += size - laid;
  content.extents.rule = PlacementRule::kRebuilt;
  content.extents.runs = ClusterRunsOf(geometry, pieces);
  content.extents.verdict = JpegVerdict(rebuilt.check, size);
  content.extents.verdict.detail = "rebuilt from " + std::to_string(pieces.size()) + " pieces";
  const std::uint64_t read_limit =
      place.ReadLimitBytes != 0 ? place.ReadLimitBytes : std::numeric_limits<std::uint64_t>::max();
  content.copy = [medium, pieces, read_limit](const ContentSink& sink, const DirectSink&) {
    std::vector<std::byte> buffer;
    for (const MediumRun& piece : pieces) {
      const CopyEnd end = CopyExtent(*medium, piece.offset, piece.length, read_limit, buffer, sink);
      if (end != CopyEnd::kComplete) return end;
    }
    return CopyEnd::kComplete;
  };
  return true;
}

}  // namespace pellora
