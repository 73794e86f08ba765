// Basic Search's exFAT tree: the walk from the root, then the lost folders of the heap.
#include "exfat/volume_tree.hpp"

#include <unordered_set>

#include "exfat/cluster_links.hpp"
#include "exfat/found_evidence.hpp"
#include "exfat/found_lister.hpp"
#include "exfat/lost_folder_assembly.hpp"
#include "exfat/volume_walk.hpp"

namespace pellora {

ExfatVolumeTree BuildExfatVolumeTree(ExfatFileSystem fs, const LostFolderProgress& progress) {
  ExfatVolumeTree tree;
  ExfatFoundPartition& partition = tree.partition;
  partition.fs = std::move(fs);
  partition.how.origin = ExfatFoundOrigin::kBootSector;
  partition.how.boot_sector = partition.fs.volume.start_sector;
  const ExfatWalk walk = WalkFromRoot(partition, partition.fs.root, LiveLister(partition.fs), true);
  tree.stopped = walk.stopped;
  if (tree.stopped) return tree;

  // The lost folders, from what the heap holds beside the folders the walk read, exactly as a Deep
  // Search assembles them from what its scan found: both read the same clusters.
  const ExfatFinds finds = ScanHeapForDirectories(partition.fs, walk.claims, progress);
  tree.stopped = partition.fs.volume.Cancelled();
  // What was found is assembled whole, a stop or not.
  partition.fs.volume.cancel = {};
  std::unordered_set<std::uint32_t> named;
  for (const ExfatFoundFolder& folder : partition.folders)
    if (folder.entry) named.insert(folder.self);
  const ExfatEvidence evidence(finds);
  const ExfatClusterLinks links(evidence, partition.fs, named);
  std::vector<std::size_t> owner(finds.sets.size(), kUnownedSet);
  std::vector<std::size_t> taken;
  for (const bool confirmed : {true, false})
    ClaimLostClusters(evidence, partition.fs.volume, links, confirmed, owner, 0, taken);
  ExfatFoundLister lister(evidence, partition.fs, links);
  std::uint64_t unnamed = 0;
  AssembleLostFolders(partition, links, lister, std::move(taken), unnamed);
  return tree;
}

}  // namespace pellora
