// The lost folders of a volume, as Basic and Deep Search both assemble them: the directory
// clusters no walk from the root reached, grouped into folders along their links, listed, and
// placed under the entries that still name them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "exfat/cluster_claims.hpp"
#include "exfat/cluster_links.hpp"
#include "exfat/folder_tree.hpp"
#include "exfat/found_lister.hpp"

namespace pellora {

// A folder whose directory was found in the heap but whose entry no reached folder holds. exFAT
// directories name neither themselves nor their parents: what places and names one is an entry
// set elsewhere whose first cluster is this folder's.
struct LostExfatFolder {
  std::uint32_t first_cluster = 0;
  std::vector<ExfatRun> clusters;  // its directory clusters, as found together
  ExfatDirectoryListing listing;   // its entry sets, resolved as any folder's
  // Every entry set that names it: in reached folders (deleted ones: a reached folder names a
  // folder it does not hold any more) and in other lost folders.
  std::vector<ExfatFolderPointer> pointers;
  // The pointer to place it by: a reached folder's before a lost one's, a live entry before a
  // deleted one, the first found among equals. None when nothing names it, or when following
  // the lost folders' parents leads back to itself (a cycle gives no place).
  std::optional<ExfatFolderPointer> parent;
};

// Chooses each folder's parent among its pointers (see LostExfatFolder::parent), then clears it
// for one folder of every cycle among the folders (the one with the lowest first cluster), so that
// following parents always ends.
void ChooseLostFolderParents(std::vector<LostExfatFolder>& folders);

// Places lost folders (their parents chosen) into the tree: a lost folder a reached folder names
// but did not read is read into that folder's entry; one a lost folder names goes under it; the
// rest at the top as "DIR1", "DIR2" ..., numbered on from `unnamed` (which counts them).
void PlaceLostExfatFolders(ExfatFoundPartition& partition, std::vector<LostExfatFolder>& lost, std::uint64_t& unnamed);

// The found sets of a volume no folder owns yet.
inline constexpr std::size_t kUnownedSet = SIZE_MAX;

// Gives the volume (its number `index`) the found sets of its heap that no folder owns yet, cluster
// by cluster, and adds those clusters (indexes into links.Clusters()) to `taken`. Confirmed: only
// the clusters the volume's geometry confirms (a folder entry names them and they begin with a
// set, or they hold a folder entry that names such a cluster); else also those that begin a
// directory (a set among their first entries), that continue one, or that a folder entry names.
void ClaimLostClusters(const ExfatEvidence& evidence, const ExfatVolume& volume, const ExfatClusterLinks& links,
                       bool confirmed, std::vector<std::size_t>& owner, std::size_t index,
                       std::vector<std::size_t>& taken);

// The lost folders of the clusters taken: grouped along their links, listed, named by the entries
// of the folders already in the partition and by each other, placed, the rest at the top as
// "DIR<n>" numbered on from `unnamed`.
void AssembleLostFolders(ExfatFoundPartition& partition, const ExfatClusterLinks& links, ExfatFoundLister& lister,
                         std::vector<std::size_t> taken, std::uint64_t& unnamed);

}  // namespace pellora
