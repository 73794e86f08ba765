#include "save/guessed_video.hpp"

#include <vector>

#include "rebuild/file_window_index.hpp"
#include "rebuild/video_rebuild.hpp"
#include "save/guessed_clusters.hpp"
#include "storage/source.hpp"

namespace pellora {

namespace {

// The most other clips rebuilt beside one: each costs a walk of its own.
constexpr std::size_t kMostCompanions = 8;

}  // namespace

bool GuessedVideo(const FileListRow& file, const FoundContent& content) {
  const PlacementRule rule = content.extents.rule;
  return content.placed && (rule == PlacementRule::kContiguous || rule == PlacementRule::kFreeClusters) &&
         !content.extents.runs.empty() && content.extents.length > 0 && NamedAsRebuiltVideo(file.name);
}

bool PlaceGuessedVideo(const FoundVolumes& volumes, SectorAccess& sectors, const FileListRow& file,
                       FoundContent& content, std::stop_token stop) {
  if (!GuessedVideo(file, content)) return false;
  std::optional<GuessedPlace> place = ReadGuessedPlace(volumes, sectors, file, content.extents);
  if (!place || stop.stop_requested()) return true;
  const ClusterGeometry geometry = place->clusters.geometry;
  const std::uint64_t size = content.extents.length;
  const std::uint64_t start = place->guess.front().offset;
  const std::optional<std::uint64_t> first = geometry.ClusterStartingAt(start);
  if (!first) return true;
  ClusterIndex index =
      IndexAroundFile(*place->medium, place->clusters, WindowOfFile(geometry, *first, size), {FourCc("moov")}, stop);
  VideoRebuild rebuild(index, *place->medium);
  // The clip with the other clips that begin in the free clusters of its window (a camera's
  // low-resolution twin, written in turns with it): the densest first, each holding the clusters
  // its checks proved, so that one's clusters are out of the pool for the other.
  std::vector<std::uint64_t> starts{start};
  std::vector<std::uint64_t> limits{size};
  const std::uint64_t end = geometry.Offset(geometry.count);
  for (const FileStart& other : index.FileStarts()) {
    const std::optional<std::uint64_t> cluster = geometry.ClusterStartingAt(other.offset);
    if (other.offset == start || !cluster || !index.Free(*cluster) || starts.size() > kMostCompanions) continue;
    starts.push_back(other.offset);
    limits.push_back(end - other.offset);
  }
  const RebuiltVideo video = rebuild.RebuildAll(starts, limits, stop).front();
  if (stop.stop_requested() || !video.rebuilt || video.checked_samples == 0 || video.length != size) return true;
  PlaceRebuilt(content, *place, video.extents.runs, video.extents.verdict);
  return true;
}

}  // namespace pellora
