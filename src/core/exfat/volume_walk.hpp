// The walk over every folder an exFAT root reaches, deleted folders included: what Basic and Deep
// Search both put into a volume's tree first.
#pragma once

#include <cstdint>
#include <functional>

#include "exfat/cluster_claims.hpp"
#include "exfat/folder_tree.hpp"

namespace pellora {

// How a walk lists a folder's directory: the clusters that hold it, and its length in bytes.
using ExfatLister = std::function<ExfatDirectoryListing(const ExfatExtents& directory, std::uint64_t length)>;

struct ExfatWalk {
  ExfatClaims claims;         // when asked for: what a lost-folder scan passes over
  std::uint64_t folders = 0;  // directories read
  bool stopped = false;       // by the volume's cancel token
};

// Puts the root directory, held by `root`, into partition (which holds no folder yet) as its first
// folder, then level by level every folder an entry set of a folder put there names, live and
// deleted, each read at most once: a folder named twice, or an entry that leads back to a folder
// above it, is read where it was first met. A deleted folder whose first cluster is in use again is
// put there but not read (what it held is gone, and the folder that uses the cluster now is read
// where it is met). With claim, the walk marks the clusters of the root, the bitmap, the up-case
// table, every folder read and every live file; deleted files' clusters stay unclaimed, since they
// may hold what is lost. The volume's cancel ends the walk between folders; what was read stays.
ExfatWalk WalkFromRoot(ExfatFoundPartition& partition, const ExfatExtents& root, const ExfatLister& list, bool claim);

// The lister of a volume whose file system is alive: its directories read from the medium, each
// entry's data placed by its FAT and bitmap (ResolveExtents).
ExfatLister LiveLister(const ExfatFileSystem& fs);

}  // namespace pellora
