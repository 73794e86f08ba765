// The scan of a live volume's heap for directory clusters no walk from the root reaches.
#pragma once

#include <cstdint>
#include <functional>

#include "exfat/cluster_claims.hpp"
#include "exfat/file_system.hpp"
#include "exfat/found_structures.hpp"

namespace pellora {

// Called now and then with the cluster the scan has reached and the heap's end.
using LostFolderProgress = std::function<void(std::uint64_t cluster, std::uint64_t end)>;

// Tests every cluster of the heap the walk did not claim: only its first entry is read (its first
// sector, or chunks of small clusters), and a cluster whose first entry could begin or continue an
// entry set is read whole and handed, sector by sector, to the recogniser a Deep Search's raw scan
// uses. What it finds there (the entry sets with where they lie, the sectors it did not see) is the
// evidence the lost folders are assembled from, as a Deep Search's is. The volume's cancel ends the
// scan between clusters; what was found so far is returned.
ExfatFinds ScanHeapForDirectories(const ExfatFileSystem& fs, const ExfatClaims& claims,
                                  const LostFolderProgress& progress = {});

}  // namespace pellora
