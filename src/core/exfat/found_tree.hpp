// The folder trees of the exFAT volumes a Deep Search rebuilt: what each root directory reaches,
// and beside it the lost folders, placed and named by the entries that still name them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "exfat/folder_tree.hpp"

namespace pellora {

// Builds each volume's tree. Directories are listed from the sets the scan found when it saw their
// clusters as one run, else read from the medium (a directory in several runs, or where the scan
// could not read). Each set's data is placed as ResolveFoundExtents does. What no root reaches is
// given, cluster by cluster, to the best-confirmed volume whose geometry has the cluster begin a
// directory (its first set within the cluster's first entries), that names it, or that holds the
// cluster before it; clusters of one directory are joined when adjacent or when an entry set runs
// from the end of one into the start of the other, and the lost folders are then placed under the
// entries that name them (ChooseLostFolderParents). Top lost folders are named "DIR1", "DIR2" ...,
// numbered on across the volumes.
std::vector<ExfatFoundPartition> ArrangeExfatVolumes(const ExfatEvidence& evidence,
                                                     std::vector<ExfatFoundVolume> volumes);

}  // namespace pellora
