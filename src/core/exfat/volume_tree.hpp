// The folder tree Basic Search rebuilds of an exFAT volume: what its root reaches, and its lost folders.
#pragma once

#include <cstdint>
#include <stop_token>

#include "exfat/folder_tree.hpp"

namespace pellora {

struct ExfatVolumeTree {
  ExfatFoundPartition partition;
  bool stopped = false;  // the walk or the scan ended early; the tree holds what was found
};

// Walks every folder the root reaches (deleted ones included), then scans the clusters the walk
// did not claim for lost folders and places them. A stop ends the walk or the scan; what was found
// is placed all the same.
ExfatVolumeTree BuildExfatVolumeTree(ExfatFileSystem fs, std::stop_token stop = {},
                                     const LostFolderProgress& progress = {});

}  // namespace pellora
