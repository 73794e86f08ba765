// The folder trees of the exFAT volumes a Deep Search rebuilt: what each root directory reaches,
// and beside it the lost folders, placed and named by the entries that still name them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "exfat/directory_reader.hpp"
#include "exfat/found_volumes.hpp"

namespace pellora {

struct ExfatFoundFolder {
  std::string name;                   // from its entry; "DIR1", "DIR2" ... for a lost folder nothing names
  std::uint32_t self = 0;             // the first cluster of its directory
  std::optional<std::size_t> parent;  // the folder whose directory lists it; none: a root or a top lost folder
  std::optional<ExfatEntry> entry;    // the entry set that names it; none for a root and a top lost folder
  bool root = false;                  // the volume's root directory
  bool lost = false;                  // not reached from the root directory
  bool deleted = false;               // its own entry is deleted
  // The clusters its directory was read from; none when it was not read here (named twice, or its
  // first cluster in use by something else now).
  ExfatExtents directory;
  std::vector<ExfatEntry> files;     // in directory order, each with its data's clusters
  std::vector<std::size_t> folders;  // in directory order
};

// A volume and its folders: the root first, when its root directory was found, and what it
// reaches; then the lost folders, each top one followed by what it holds. The volume (device, first
// sector, geometry) is passed with it to list, open or save its files.
struct ExfatFoundPartition {
  ExfatFileSystem fs;
  ExfatProvenance how;
  std::vector<ExfatFoundFolder> folders;
};

// Builds each volume's tree. Directories are listed from the sets the scan found when it saw their
// clusters as one run, else read from the medium (a directory in several runs, or where the scan
// could not read). Each set's data is placed as ResolveFoundExtents does. What no root reaches is
// given, cluster by cluster, to the best-confirmed volume whose geometry has the cluster begin a
// directory (its first set within the cluster's first entries), that names it, or that holds the
// cluster before it; clusters of one directory are joined when adjacent or when an entry set runs
// from the end of one into the start of the other, and the lost folders are then placed under the
// entries that name them (ChooseLostFolderParents). Top lost folders are named "DIR" and the
// running number `lost_count` carries across volumes.
std::vector<ExfatFoundPartition> ArrangeExfatVolumes(const ExfatEvidence& evidence,
                                                     std::vector<ExfatFoundVolume> volumes, std::uint64_t& lost_count);

}  // namespace pellora
