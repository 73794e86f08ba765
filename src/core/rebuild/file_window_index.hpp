// The cluster index a save rebuilds one deleted file with, made without a pass over the volume:
// the clusters its file system gives to live files (never candidates) and the boxes found in the
// free clusters of a window that starts at the file's first cluster. Everything else the rebuild
// reads when it asks, through the medium.
#pragma once

#include <cstdint>
#include <stop_token>
#include <vector>

#include "rebuild/cluster_index.hpp"
#include "rebuild/video_rebuild.hpp"

namespace pellora {

class Source;

// The clusters [first, first + count) of the index's geometry.
struct ClusterWindow {
  std::uint64_t first = 0;
  std::uint64_t count = 0;
  bool operator==(const ClusterWindow&) const = default;
};

// A window's reach past the file's own span: as long as the file (a clip written in turns with
// another stream, or with photos between its appends, ends within about twice its length, and
// its movie box is written last), at least kLeastReachBytes (a short clip with a few photos after
// it) and at most kMostReachBytes (a long clip costs at most this much reading beyond itself).
// Before its first cluster it reaches kLeastReachBytes: a clip written in turns with this one
// began within a round of it.
inline constexpr std::uint64_t kLeastReachBytes = std::uint64_t{8} << 20;
inline constexpr std::uint64_t kMostReachBytes = std::uint64_t{1} << 30;

// The window of a file of `length` bytes whose first cluster is `first`, cut at the geometry's ends.
ClusterWindow WindowOfFile(const ClusterGeometry& geometry, std::uint64_t first, std::uint64_t length);

// The index: the geometry and live clusters of `clusters`, and the boxes of `box_types` met in the
// free clusters of the window, read run by run (a run that cannot be read is passed over). Another
// MP4 or MOV start in a free cluster of the window counts as a file start (kind 0).
ClusterIndex IndexAroundFile(Source& medium, FileSystemClusters clusters, ClusterWindow window,
                             std::vector<std::uint32_t> box_types, std::stop_token stop);

// Rebuilds the clip of `length` bytes that begins at cluster `first` of a volume whose clusters
// and live ones `clusters` gives, with the index of its window (movie boxes, other clips' starts).
// The clips that begin in the free clusters of the window (a camera's low-resolution twin,
// written in turns with it; at most kMostCompanions) are rebuilt with it, the densest first, each
// holding the clusters its checks proved, so that one's clusters are out of the pool for the
// other. The result is the clip's.
inline constexpr std::size_t kMostCompanions = 8;
RebuiltVideo RebuildClipInWindow(Source& medium, FileSystemClusters clusters, std::uint64_t first, std::uint64_t length,
                                 std::stop_token stop);

}  // namespace pellora
