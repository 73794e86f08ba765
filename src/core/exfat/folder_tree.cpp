// Placing listed and lost exFAT folders into a volume's folder tree.
#include "exfat/folder_tree.hpp"

#include <algorithm>
#include <deque>
#include <unordered_map>

namespace pellora {

std::vector<std::size_t> AddExfatChildren(ExfatFoundPartition& partition, std::size_t at,
                                          ExfatDirectoryListing listing) {
  std::vector<std::size_t> children;
  const bool lost = partition.folders[at].lost;
  for (ExfatEntry& entry : listing.entries) {
    if (!entry.set.Directory()) {
      partition.folders[at].files.push_back(std::move(entry));
      continue;
    }
    ExfatFoundFolder folder;
    folder.name = entry.set.name;
    folder.self = entry.set.first_cluster;
    folder.parent = at;
    folder.lost = lost;
    folder.deleted = entry.set.deleted;
    folder.entry = std::move(entry);
    partition.folders.push_back(std::move(folder));
    const std::size_t child = partition.folders.size() - 1;
    partition.folders[at].folders.push_back(child);
    children.push_back(child);
  }
  return children;
}

ExfatExtents ExtentsOfRuns(const std::vector<ExfatRun>& runs) {
  ExfatExtents extents;
  extents.rule = runs.size() > 1 ? ExtentRule::kFatChain : ExtentRule::kContiguous;
  extents.runs = runs;
  extents.clusters = extents.needed = RunClusters(runs);
  return extents;
}

ExfatFolderPointer PointerOf(std::uint32_t holder, bool reached, const ExfatEntry& entry) {
  return {holder, reached, entry.set.name, entry.set.deleted, entry.set.modified};
}

void PlaceLostExfatFolders(ExfatFoundPartition& partition, std::vector<LostExfatFolder>& lost,
                           std::uint64_t& lost_count) {
  std::vector<ExfatFoundFolder>& folders = partition.folders;
  std::unordered_map<std::uint32_t, std::size_t> by_cluster;
  for (std::size_t i = 0; i < lost.size(); ++i) by_cluster.emplace(lost[i].first_cluster, i);
  std::vector<char> placed(lost.size(), 0);
  std::deque<std::pair<std::size_t, std::size_t>> queue;  // (folder, lost folder read into it)
  const auto read = [&](std::size_t at, std::size_t which) {
    folders[at].directory = ExtentsOfRuns(lost[which].clusters);
    for (const std::size_t child : AddExfatChildren(partition, at, std::move(lost[which].listing))) {
      const auto hit = by_cluster.find(folders[child].self);
      if (hit == by_cluster.end() || placed[hit->second] != 0 || !lost[hit->second].parent) continue;
      if (*lost[hit->second].parent != PointerOf(lost[which].first_cluster, false, *folders[child].entry)) continue;
      placed[hit->second] = 1;
      queue.emplace_back(child, hit->second);
    }
  };
  const auto top = [&](std::size_t which) {
    ExfatFoundFolder folder;
    folder.name = "DIR" + std::to_string(++lost_count);
    folder.self = lost[which].first_cluster;
    folder.lost = true;
    placed[which] = 1;
    folders.push_back(std::move(folder));
    queue.emplace_back(folders.size() - 1, which);
  };
  // A lost folder a reached folder names (listed there but not read: its first cluster was in
  // use, or it was read elsewhere) is read into that folder's entry.
  std::unordered_multimap<std::uint32_t, std::size_t> unread;  // reached folders not read, by first cluster
  for (std::size_t at = 0; at < folders.size(); ++at) {
    const ExfatFoundFolder& f = folders[at];
    if (!f.lost && f.entry && f.parent && f.directory.runs.empty()) unread.emplace(f.self, at);
  }
  for (std::size_t i = 0; i < lost.size(); ++i) {
    if (!lost[i].parent || !lost[i].parent->holder_reached) continue;
    const auto [from, to] = unread.equal_range(lost[i].first_cluster);
    for (auto it = from; it != to; ++it) {
      const std::size_t at = it->second;
      const ExfatFoundFolder& f = folders[at];
      if (f.lost || PointerOf(folders[*f.parent].self, true, *f.entry) != *lost[i].parent) continue;
      folders[at].lost = true;
      placed[i] = 1;
      queue.emplace_back(at, i);
      break;
    }
  }
  for (std::size_t next = 0;;) {
    while (!queue.empty()) {
      const auto [at, which] = queue.front();
      queue.pop_front();
      read(at, which);
    }
    // Folders nothing placed: those nothing names first, then those whose holders were never read.
    while (next < lost.size() && (placed[next] != 0 || lost[next].parent)) ++next;
    if (next < lost.size()) {
      top(next);
      continue;
    }
    const auto unplaced = std::find(placed.begin(), placed.end(), 0);
    if (unplaced == placed.end()) break;
    top(static_cast<std::size_t>(unplaced - placed.begin()));
  }
}

}  // namespace pellora
