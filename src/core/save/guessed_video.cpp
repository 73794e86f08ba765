/*
 * Decides whether a deleted video's guessed clusters can be swapped for a cluster walk of the
 * clip. GuessedVideo filters the rows, ReadGuessedPlace supplies the device and the volume's
 * geometry, RebuildClipInWindow walks from the guess's first cluster, and PlaceRebuilt installs
 * the walked runs; otherwise only the verdict's detail changes.
 */
#include "save/guessed_video.hpp"

#include <string>

#include "rebuild/file_window_index.hpp"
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
  // From here on the result is true even when nothing changes, since the content is a guessed
  // video's.
  if (!place || stop.stop_requested()) return true;
  const ClusterGeometry geometry = place->clusters.geometry;
  const std::uint64_t size = content.extents.length;
  const std::uint64_t start = place->guess.front().offset;
  const std::optional<std::uint64_t> first = geometry.ClusterStartingAt(start);
  if (!first) return true;
  const RebuiltVideo video = RebuildClipInWindow(*place->medium, place->clusters, *first, size, stop);
  if (stop.stop_requested()) return true;
  std::string why;
  if (!video.rebuilt)
    why = video.extents.verdict.detail;
  else if (video.checked_samples == 0)
    why = "none of its samples checked";
  else if (video.length != size)
    why = "its movie box makes it " + std::to_string(video.length) + " bytes long, its entry " + std::to_string(size);
  // For example, a movie box giving 5000000 bytes for a 5001000-byte entry keeps the guess, with a
  // detail that states both lengths.
  if (!video.rebuilt || !why.empty()) {
    // Nothing proves or disproves the guess's bytes: saved as they are, and said so.
    content.extents.verdict.detail = "saved as its entry places it" + (why.empty() ? "" : ": " + why);
    return true;
  }
  PlaceRebuilt(content, *place, video.extents.runs, video.extents.verdict);
  return true;
}

}  // namespace pellora
