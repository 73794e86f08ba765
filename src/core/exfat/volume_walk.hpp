// The walk over every folder reachable from an exFAT root, deleted folders included.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>

#include "exfat/cluster_claims.hpp"
#include "exfat/directory_reader.hpp"

namespace pellora {

// A folder the walk reached, with its listing.
struct ExfatFolderVisit {
  std::uint32_t self = 0;               // its first cluster
  std::optional<std::uint32_t> parent;  // the first cluster of the folder holding its entry; none: the root
  const ExfatEntry* entry = nullptr;    // its entry in the parent; null for the root
  bool deleted = false;                 // its entry, or the entry of a folder above it, is deleted
  const ExfatDirectoryListing& listing;
};

// Returns false to end the walk.
using ExfatFolderVisitor = std::function<bool(const ExfatFolderVisit& folder)>;

struct ExfatWalk {
  ExfatClaims claims;  // what a lost-folder scan passes over, and the folder names the walk met
  std::uint64_t folders = 0;
  bool stopped = false;  // by the stop token, the volume's cancel token or the visitor
};

// Visits the root and then, level by level, every folder an entry set of a visited folder names:
// live and deleted ones, each at most once (a folder named twice, or an entry that leads back to a
// folder above it, is listed where it was first met and not read again). A deleted folder whose
// first cluster is in use again is not visited (what it held is gone, and the folder that uses the
// cluster now is listed where it is met). Claims the clusters of the root,
// the bitmap, the up-case table, every folder read and every live file; deleted files' clusters stay
// unclaimed, since they may hold what is lost.
ExfatWalk WalkExfatVolume(const ExfatFileSystem& fs, const ExfatFolderVisitor& visit, std::stop_token stop = {});

}  // namespace pellora
