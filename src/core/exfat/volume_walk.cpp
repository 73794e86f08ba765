// Breadth-first walk of an exFAT volume's folders with cycles caught.
#include "exfat/volume_walk.hpp"

#include <deque>

namespace pellora {

namespace {

struct Pending {
  std::uint32_t self = 0;
  std::uint32_t parent = 0;
  ExfatEntry entry;
  bool deleted = false;
};

}  // namespace

ExfatWalk WalkExfatVolume(const ExfatFileSystem& fs, const ExfatFolderVisitor& visit, std::stop_token stop) {
  const ExfatVolume& v = fs.volume;
  ExfatWalk walk{ExfatClaims(v.ClusterEnd())};
  walk.claims.Claim(fs.root.runs);
  walk.claims.Claim(fs.system_runs);
  std::vector<bool> visited(v.ClusterEnd(), false);
  const std::uint32_t root = v.geometry.root_cluster;
  if (v.InHeap(root)) visited[root] = true;

  std::deque<Pending> queue;
  // Queues the folders a listing names and claims what it holds.
  const auto take = [&](std::uint32_t self, bool deleted_above, const ExfatDirectoryListing& listing) {
    for (const ExfatEntry& e : listing.entries) {
      if (!e.set.deleted) walk.claims.Claim(e.extents.runs);
      if (!e.set.Directory() || e.extents.runs.empty()) continue;
      const std::uint32_t first = e.extents.runs.front().first;
      walk.claims.Point(first, {self, true, e.set.name, e.set.deleted, e.set.modified});
      // A deleted folder whose cluster is in use again holds nothing of its own; the folder that
      // uses it now must still be listed when it comes later.
      if (e.set.deleted && FirstClusterReused(fs, e)) continue;
      if (visited[first]) continue;  // met before, or above: a cycle
      visited[first] = true;
      queue.push_back({first, self, e, deleted_above || e.set.deleted});
    }
  };

  const auto stopped = [&] { return stop.stop_requested() || v.Cancelled(); };
  {
    const ExfatDirectoryListing listing = ListExfatDirectory(fs, fs.root);
    ++walk.folders;
    if (!visit({root, std::nullopt, nullptr, false, listing})) {
      walk.stopped = true;
      return walk;
    }
    take(root, false, listing);
  }
  while (!queue.empty()) {
    if (stopped()) {
      walk.stopped = true;
      break;
    }
    const Pending folder = std::move(queue.front());
    queue.pop_front();
    const ExfatDirectoryListing listing = ListExfatFolder(fs, folder.entry);
    if (!listing.entries.empty() || !FirstClusterReused(fs, folder.entry)) walk.claims.Claim(folder.entry.extents.runs);
    ++walk.folders;
    if (!visit({folder.self, folder.parent, &folder.entry, folder.deleted, listing})) {
      walk.stopped = true;
      break;
    }
    take(folder.self, folder.deleted, listing);
  }
  return walk;
}

}  // namespace pellora
