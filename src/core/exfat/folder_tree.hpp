// An exFAT volume's folder tree: its folders as listed, and the lost folders placed into it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "exfat/cluster_claims.hpp"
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

// Files of a listing go to the folder at `at`, folders become its children (returned, in
// directory order); their own directories are read by the caller.
std::vector<std::size_t> AddExfatChildren(ExfatFoundPartition& partition, std::size_t at,
                                          ExfatDirectoryListing listing);

// Clusters found together as a directory, as the extents it is read from.
ExfatExtents ExtentsOfRuns(const std::vector<ExfatRun>& runs);

// The pointer an entry of the folder whose first cluster is `holder` makes to the folder it names.
ExfatFolderPointer PointerOf(std::uint32_t holder, bool reached, const ExfatEntry& entry);

}  // namespace pellora
