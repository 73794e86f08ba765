// The exFAT volumes of a recovery log: each volume's place and geometry, and every folder and file
// the search found on it with where its data lies, so that a loaded log lists and saves without
// reading any directory again.
#pragma once

#include <vector>

#include "common/value_stream.hpp"
#include "exfat/folder_tree.hpp"

namespace pellora {

// Per volume: u64 start and end sector, the geometry (u64 FAT start, u64 FAT sectors, u64 heap
// start, u32 sectors per cluster, u32 cluster count, u32 root cluster, u32 active FAT), how it was
// found (u32 origin, u64 boot sector, u32 flags, u64 confirmed), then u64 folder count and each
// folder: its name, u32 first cluster, u64 parent (UINT64_MAX: none), u32 flags, its entry when it
// has one, its directory's extents, u64 file count and each file's entry.
void WriteExfatVolumes(LogValueWriter& out, const std::vector<ExfatFoundPartition>& partitions);

// Reads what WriteExfatVolumes wrote. Counts are held against the bytes left, and a folder's
// parent and children must be folders of its volume listed before (parent) or after it: a log
// that says otherwise is corrupt (LogFormatError). The volumes are read from nothing yet: the
// caller gives them their device.
std::vector<ExfatFoundPartition> ReadExfatVolumes(LogValueReader& in);

}  // namespace pellora
