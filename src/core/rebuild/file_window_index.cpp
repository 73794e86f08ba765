/*
 * Builds a cluster index over a window around one deleted file's first cluster, reading only free
 * clusters, and rebuilds the file's clip with it. WindowOfFile sizes the window from the file's
 * length. IndexAroundFile feeds the window's free runs, in pieces of at most kWindowReadBytes,
 * into a ClusterIndexBuilder that also takes the live flags. RebuildClipInWindow gathers the
 * file's start and those of other clips found in free clusters, and hands them all to one
 * VideoRebuild.
 */
#include "rebuild/file_window_index.hpp"

#include <algorithm>
#include <cstring>
#include <optional>

#include "rebuild/medium_bytes.hpp"
#include "storage/source.hpp"

namespace pellora {

namespace {

// The most bytes read at once: free runs longer than this are read in pieces.
constexpr std::uint64_t kWindowReadBytes = std::uint64_t{1} << 20;

// An ISO media file type box at the start of the sector, of a size such a box has.
std::optional<std::uint32_t> StartsIsoMedia(const std::uint8_t* sector) {
  if (std::memcmp(sector + 4, "ftyp", 4) != 0) return std::nullopt;
  const std::uint32_t size = (std::uint32_t{sector[0]} << 24) | (std::uint32_t{sector[1]} << 16) |
                             (std::uint32_t{sector[2]} << 8) | std::uint32_t{sector[3]};
  // Only a size from 16 to 512 passes as a file type box; on a match the kind returned is 0.
  if (size < 16 || size > 512) return std::nullopt;
  return 0;
}

}  // namespace

ClusterWindow WindowOfFile(const ClusterGeometry& geometry, std::uint64_t first, std::uint64_t length) {
  if (geometry.cluster_bytes == 0 || first >= geometry.count) return {};
  // A length from a damaged entry may pass anything the volume holds.
  length = std::min(length, (geometry.count - first) * std::uint64_t{geometry.cluster_bytes});
  // Up to kLeastReachBytes before the file in whole clusters, but never before cluster 0.
  const std::uint64_t before = std::min(first, kLeastReachBytes / geometry.cluster_bytes);
  const std::uint64_t reach = std::clamp(length, kLeastReachBytes, kMostReachBytes);
  // With 1 MiB clusters and a 100 MiB file, reach clamps to 100 MiB and after is 200 clusters; a
  // file at cluster 3 then gets the window {0, 203}, unless fewer than 200 clusters follow it.
  const std::uint64_t after = (length + reach + geometry.cluster_bytes - 1) / geometry.cluster_bytes;
  return {first - before, before + std::min(after, geometry.count - first)};
}

ClusterIndex IndexAroundFile(Source& medium, FileSystemClusters clusters, ClusterWindow window,
                             std::vector<std::uint32_t> box_types, std::stop_token stop) {
  const ClusterGeometry geometry = clusters.geometry;
  // A copy is needed because clusters is moved into the builder on the next line and free reads
  // live afterwards.
  const std::vector<bool> live = clusters.live;  // the builder takes the index's own copy
  // Clusters past the live flags, and every cluster when live is empty, count as free.
  const auto free = [&live](std::uint64_t cluster) { return cluster >= live.size() || !live[cluster]; };
  ClusterIndexBuilder builder(geometry.origin, geometry.Offset(geometry.count), StartsIsoMedia, std::move(clusters),
                              std::move(box_types));
  // The inner min keeps first + count from overflowing when a window's count is huge.
  const std::uint64_t end = std::min(geometry.count, window.first + std::min(window.count, geometry.count));
  // At least one cluster per read, even when one cluster is larger than kWindowReadBytes.
  const std::uint64_t most = std::max<std::uint64_t>(1, kWindowReadBytes / geometry.cluster_bytes);
  for (std::uint64_t cluster = window.first; cluster < end && !stop.stop_requested();) {
    if (!free(cluster)) {
      ++cluster;
      continue;
    }
    std::uint64_t count = 1;
    while (cluster + count < end && count < most && free(cluster + count)) ++count;
    const std::uint64_t offset = geometry.Offset(cluster);
    // A run that cannot be read is passed over; the loop still moves beyond it.
    if (const auto bytes = ReadMediumBytes(medium, offset, count * geometry.cluster_bytes))
      builder.TakeChunk(offset, *bytes);
    cluster += count;
  }
  return std::move(builder).Finish();
}

RebuiltVideo RebuildClipInWindow(Source& medium, FileSystemClusters clusters, std::uint64_t first, std::uint64_t length,
                                 std::stop_token stop) {
  const ClusterGeometry geometry = clusters.geometry;
  if (first >= geometry.count) return {};
  ClusterIndex index =
      IndexAroundFile(medium, std::move(clusters), WindowOfFile(geometry, first, length), {FourCc("moov")}, stop);
  const std::uint64_t start = geometry.Offset(first);
  // The file's own start goes first, limited to its length; each companion's limit is the rest of
  // the volume from its start.
  std::vector<std::uint64_t> starts{start};
  std::vector<std::uint64_t> limits{length};
  const std::uint64_t end = geometry.Offset(geometry.count);
  for (const FileStart& other : index.FileStarts()) {
    const std::optional<std::uint64_t> cluster = geometry.ClusterStartingAt(other.offset);
    // The check comes before the push, so starts holds at most the file plus kMostCompanions
    // others.
    if (starts.size() > kMostCompanions) break;
    // Skips the file's own start, starts that are not at a cluster boundary, and clusters live
    // files hold.
    if (other.offset == start || !cluster || !index.Free(*cluster)) continue;
    starts.push_back(other.offset);
    limits.push_back(end - other.offset);
  }
  VideoRebuild rebuild(index, medium);
  // front() is taken as the result for starts[0], the file's own start.
  return rebuild.RebuildAll(starts, limits, stop).front();
}

}  // namespace pellora
