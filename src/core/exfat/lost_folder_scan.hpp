// The scan of the heap for directory clusters no walk from the root reaches: lost folders.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <vector>

#include "exfat/cluster_claims.hpp"
#include "exfat/directory_reader.hpp"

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

// Called now and then with the cluster the scan has reached and the heap's end.
using LostFolderProgress = std::function<void(std::uint64_t cluster, std::uint64_t end)>;

// Tests every cluster of the heap the walk did not claim: only its first entry is read (its first
// sector, or chunks of small clusters), and a cluster whose first entry could begin or continue an
// entry set is read whole and taken when it holds at least one whole set whose checksum matches.
// Adjacent found clusters make one folder while the first shows no end-of-directory entry and no
// entry names the next as a folder of its own; a FAT link from one found cluster to another joins
// them too. A stop ends the scan between clusters; the folders found so far are returned.
std::vector<LostExfatFolder> ScanLostExfatFolders(const ExfatFileSystem& fs, const ExfatClaims& claims,
                                                  std::stop_token stop = {}, const LostFolderProgress& progress = {});

}  // namespace pellora
