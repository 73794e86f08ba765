#include "save/guessed_photo.hpp"

#include <algorithm>
#include <memory>
#include <vector>

#include "rebuild/jpeg_rebuild.hpp"
#include "rebuild/medium_bytes.hpp"
#include "save/guessed_clusters.hpp"
#include "save/medium_runs.hpp"
#include "storage/extent_copy.hpp"
#include "storage/sector_access.hpp"
#include "storage/source.hpp"

namespace pellora {

namespace {

// A photo larger than this is left unchecked: its bytes are held in memory for the decode.
constexpr std::uint64_t kMostCheckedBytes = std::uint64_t{256} << 20;

// How far past a photo's length its decode may look for where it broke.
constexpr std::uint64_t kLookPast = 64 * 1024;

}  // namespace

bool GuessedPhoto(const FileListRow& file, const FoundContent& content) {
  const PlacementRule rule = content.extents.rule;
  return content.placed && (rule == PlacementRule::kContiguous || rule == PlacementRule::kFreeClusters) &&
         !content.extents.runs.empty() && content.extents.length > 0 && NamedAsJpeg(file.name);
}

std::optional<std::vector<std::byte>> CopiedBytes(const FoundContent& content, std::uint64_t most, std::stop_token stop,
                                                  bool first_part) {
  if (!content.placed || (content.extents.length > most && !first_part)) return std::nullopt;
  const std::uint64_t size = std::min(content.extents.length, most);
  if (content.extents.rule == PlacementRule::kResident) {
    const std::span<const std::byte> resident(content.extents.resident);
    const std::span<const std::byte> kept = resident.first(std::min<std::size_t>(resident.size(), size));
    return std::vector<std::byte>(kept.begin(), kept.end());
  }
  std::vector<std::byte> bytes;
  if (content.copy) {
    bytes.reserve(static_cast<std::size_t>(size));
    const ContentSink sink([&bytes, &stop, size](std::span<const std::byte> part) {
      if (stop.stop_requested()) return false;
      bytes.insert(bytes.end(), part.begin(),
                   part.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(part.size(), size - bytes.size())));
      return bytes.size() < size;
    });
    const CopyEnd end = content.copy(sink, {});
    if (stop.stop_requested() || (end == CopyEnd::kStopped && bytes.size() < size)) return std::nullopt;
  }
  bytes.resize(std::min<std::size_t>(bytes.size(), size));
  return bytes;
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
  const std::optional<std::vector<std::byte>> bytes = CopiedBytes(content, kMostCheckedBytes, std::move(stop));
  if (!bytes) return std::nullopt;
  return CheckJpeg(*bytes);
}

bool PlaceGuessedPhoto(const FoundVolumes& volumes, SectorAccess& sectors, const FileListRow& file,
                       FoundContent& content, std::stop_token stop) {
  if (!GuessedPhoto(file, content)) return false;
  const std::uint64_t size = content.extents.length;
  const std::optional<JpegCheck> guessed = CheckPhotoContent(volumes, sectors, file.ref.volume, content, stop);
  if (!guessed) return true;
  content.extents.verdict = JpegVerdict(*guessed, size);
  if (guessed->outcome != JpegOutcome::kBroken || stop.stop_requested()) return true;
  std::optional<GuessedPlace> place = ReadGuessedPlace(volumes, sectors, file, content.extents);
  if (!place) return true;
  Source& medium = *place->medium;
  const ClusterGeometry geometry = place->clusters.geometry;
  const std::vector<MediumRun>& guess = place->guess;

  // The search lays the photo in one run from its first cluster and looks where that breaks.
  const std::uint64_t start = guess.front().offset;
  // It may look past the entry's length: a check notices a break a little after it happened, and a
  // layout that runs past the length is refused below.
  const std::uint64_t limit = size + std::max<std::uint64_t>(geometry.cluster_bytes, kLookPast);
  const JpegCheck one_run = CheckJpegPieces(medium, std::vector<MediumRun>{{start, limit}});
  if (one_run.outcome != JpegOutcome::kBroken) return true;
  const ClusterIndex index(geometry, std::move(place->clusters.live), {}, {}, place->clusters.file_system);
  // No pass read the volume: whether a sector looks like a photo's data is read when it is asked.
  MediumBytes bytes(medium);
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
  const JpegRebuild rebuilt = RebuildJpeg(index, medium, candidates, hint, start, limit, one_run, budget, stop);
  if (!rebuilt.complete || rebuilt.length == 0 || rebuilt.length > size) return true;

  // The entry's length counts what follows the picture's end too (rarely more than padding).
  std::vector<MediumRun> pieces = rebuilt.runs;
  std::uint64_t laid = 0;
  for (const MediumRun& piece : pieces) laid += piece.length;
  if (laid < size) pieces.back().length += size - laid;
  Verdict verdict = JpegVerdict(rebuilt.check, size);
  verdict.detail = "rebuilt from " + std::to_string(pieces.size()) + " pieces";
  PlaceRebuilt(content, *place, std::move(pieces), std::move(verdict));
  return true;
}

}  // namespace pellora
