// The folder tree Basic Search rebuilds of an exFAT volume: what its root reaches, and its lost folders.
#pragma once

#include <cstdint>

#include "exfat/folder_tree.hpp"
#include "exfat/lost_folder_scan.hpp"

namespace pellora {

struct ExfatVolumeTree {
  ExfatFoundPartition partition;
  bool stopped = false;  // the walk or the scan ended early; the tree holds what was found
};

// Walks every folder the root reaches (deleted ones included), then scans the clusters the walk
// did not claim for directory clusters and assembles them into lost folders as Deep Search does.
// The volume's cancel ends the walk (no lost folders are looked for then) or the scan (what it
// found is assembled all the same, read without the cancel).
ExfatVolumeTree BuildExfatVolumeTree(ExfatFileSystem fs, const LostFolderProgress& progress = {});

}  // namespace pellora
