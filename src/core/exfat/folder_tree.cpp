// Placing listed and lost exFAT folders into a volume's folder tree.
#include "exfat/folder_tree.hpp"

namespace pellora {

// Folders are addressed by index rather than by reference, because push_back may reallocate the
// vector.
std::vector<std::size_t> AddExfatChildren(ExfatFoundPartition& partition, std::size_t at,
                                          ExfatDirectoryListing listing) {
  std::vector<std::size_t> children;
  // Children inherit the parent's lost flag, so everything under a lost folder is lost too.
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
    // The new folder is the last element, so its index is size - 1.
    const std::size_t child = partition.folders.size() - 1;
    partition.folders[at].folders.push_back(child);
    children.push_back(child);
  }
  return children;
}

ExfatExtents ExtentsOfRuns(const std::vector<ExfatRun>& runs) {
  ExfatExtents extents;
  // Only a chain yields more than one run; a single run is reported as contiguous.
  extents.rule = runs.size() > 1 ? ExtentRule::kFatChain : ExtentRule::kContiguous;
  extents.runs = runs;
  // needed equals the clusters held, so Complete() holds for these extents.
  extents.needed = RunClusters(runs);
  return extents;
}

ExfatFolderPointer PointerOf(std::uint32_t holder, bool reached, const ExfatEntry& entry) {
  return {holder, reached, entry.set.name, entry.set.deleted, entry.set.modified};
}

}  // namespace pellora
