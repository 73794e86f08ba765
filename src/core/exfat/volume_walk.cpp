// Breadth-first walk of an exFAT volume's folders with cycles caught.
#include "exfat/volume_walk.hpp"

#include <deque>
#include <unordered_set>

namespace pellora {

ExfatWalk WalkFromRoot(ExfatFoundPartition& partition, const ExfatExtents& root, const ExfatLister& list, bool claim) {
  const ExfatFileSystem& fs = partition.fs;
  const ExfatVolume& v = fs.volume;
  // Only with claim are the claims built over the volume's cluster range; the root's and system
  // runs are claimed either way.
  ExfatWalk walk{claim ? ExfatClaims(v.ClusterEnd()) : ExfatClaims()};
  walk.claims.Claim(root.runs);
  walk.claims.Claim(fs.system_runs);
  const std::uint32_t root_cluster = v.geometry.root_cluster;
  std::unordered_set<std::uint32_t> visited;
  // The root counts as visited, so an entry that leads back to it is listed but never queued. This
  // happens only when its cluster lies in the heap.
  if (v.InHeap(root_cluster)) visited.insert(root_cluster);

  std::deque<std::size_t> queue;
  // Lists a folder's entries into it and queues the folders met for the first time.
  const auto read = [&](std::size_t at, ExfatDirectoryListing listing) {
    ++walk.folders;
    for (const ExfatEntry& e : listing.entries)
      if (!e.set.deleted) walk.claims.Claim(e.extents.runs);
    for (const std::size_t child : AddExfatChildren(partition, at, std::move(listing))) {
      const ExfatEntry& entry = *partition.folders[child].entry;
      // A child with no runs, a reused first cluster, or a first cluster already visited stays in
      // partition.folders but is not read.
      if (entry.extents.runs.empty() || FirstClusterReused(fs, entry) ||
          !visited.insert(entry.set.first_cluster).second)
        continue;
      queue.push_back(child);
    }
  };

  ExfatFoundFolder folder;
  folder.self = root_cluster;
  folder.root = true;
  folder.directory = root;
  partition.folders.push_back(std::move(folder));
  // The root is listed over all its clusters: for example, 3 clusters of 32768 bytes give a length
  // of 98304.
  read(partition.folders.size() - 1, list(root, root.Clusters() * v.ClusterBytes()));
  while (!queue.empty()) {
    // Cancel is checked only between folders, so the root's read always completes.
    if (v.Cancelled()) {
      walk.stopped = true;
      break;
    }
    const std::size_t next = queue.front();
    queue.pop_front();
    const ExfatEntry& entry = *partition.folders[next].entry;
    // A folder's directory is set and claimed only when it is dequeued, so skipped folders get
    // neither.
    partition.folders[next].directory = entry.extents;
    walk.claims.Claim(entry.extents.runs);
    read(next, list(entry.extents, entry.set.data_length));
  }
  return walk;
}

ExfatLister LiveLister(const ExfatFileSystem& fs) {
  // The lister holds fs by reference, so fs must outlive it.
  return
      [&fs](const ExfatExtents& directory, std::uint64_t length) { return ListExfatDirectory(fs, directory, length); };
}

}  // namespace pellora
