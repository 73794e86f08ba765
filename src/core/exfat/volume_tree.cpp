// Basic Search's exFAT tree: the walk from the root, then the lost folders.
#include "exfat/volume_tree.hpp"

#include <unordered_map>

#include "exfat/volume_walk.hpp"

namespace pellora {

ExfatVolumeTree BuildExfatVolumeTree(ExfatFileSystem fs, std::stop_token stop, const LostFolderProgress& progress) {
  ExfatVolumeTree tree;
  ExfatFoundPartition& partition = tree.partition;
  partition.fs = std::move(fs);
  partition.how.origin = ExfatFoundOrigin::kBootSector;
  partition.how.boot_sector = partition.fs.volume.start_sector;
  // The node each folder's listing goes to: the first entry met that names its first cluster, as
  // the walk lists a folder where it first meets it.
  std::unordered_map<std::uint32_t, std::size_t> waiting;
  const ExfatWalk walk = WalkExfatVolume(
      partition.fs,
      [&](const ExfatFolderVisit& visit) {
        std::size_t at = 0;
        if (!visit.parent) {
          ExfatFoundFolder root;
          root.self = visit.self;
          root.root = true;
          root.directory = partition.fs.root;
          partition.folders.push_back(std::move(root));
          at = partition.folders.size() - 1;
        } else {
          const auto node = waiting.find(visit.self);
          if (node == waiting.end()) return true;
          at = node->second;
          waiting.erase(node);
          partition.folders[at].directory = visit.entry->extents;
        }
        for (const std::size_t child : AddExfatChildren(partition, at, visit.listing)) {
          const ExfatEntry& entry = *partition.folders[child].entry;
          if (!entry.extents.runs.empty()) waiting.try_emplace(entry.extents.runs.front().first, child);
        }
        return true;
      },
      stop);
  tree.stopped = walk.stopped;
  std::vector<LostExfatFolder> lost;
  if (!tree.stopped) {
    lost = ScanLostExfatFolders(partition.fs, walk.claims, stop, progress);
    tree.stopped = stop.stop_requested();
  }
  std::uint64_t lost_count = 0;
  PlaceLostExfatFolders(partition, lost, lost_count);
  return tree;
}

}  // namespace pellora
