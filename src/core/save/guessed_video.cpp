#include "save/guessed_video.hpp"

#include <vector>

#include "rebuild/file_window_index.hpp"
#include "rebuild/video_rebuild.hpp"
#include "save/guessed_clusters.hpp"
#include "storage/source.hpp"

namespace pellora {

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
  const std::uint64_t starts[] = {start};
  const std::uint64_t limits[] = {size};
  const RebuiltVideo video = rebuild.RebuildAll(starts, limits, stop).front();
  if (stop.stop_requested() || !video.rebuilt || video.checked_samples == 0 || video.length != size) return true;
  PlaceRebuilt(content, *place, video.extents.runs, video.extents.verdict);
  return true;
}

}  // namespace pellora
