// What a recovery log carries after its tables: the clusters joined to deleted FAT folders, where
// a Deep Search found the $MFT, and the exFAT volumes with what was found on them.
#pragma once

#include <vector>

#include "common/value_stream.hpp"
#include "exfat/folder_tree.hpp"
#include "model/directory_continuations.hpp"
#include "ntfs/mft_fragments.hpp"

namespace pellora {

// Each section is a tag text and its values, written only when there is something to carry: a log
// without them stays byte for byte as it always was, and a reader that stops after the tables
// loads the rest.
//   continued directories: u64 folder count, then per folder u64 Cluster0Start, u32 first
//     cluster, u32 cluster count and the clusters as u32;
//   $MFT fragments (Deep Search on NTFS, whose $MFT record 0 may be gone): u64 count, then per
//     fragment u64 first sector and u64 sectors;
//   exFAT volumes: as WriteExfatVolumes writes them.
struct TrailingSections {
  const DirectoryContinuations* continuations = nullptr;
  const MftFragments* mft_fragments = nullptr;
  const std::vector<ExfatFoundPartition>* exfat = nullptr;
};
void WriteTrailingSections(LogValueWriter& out, const TrailingSections& sections);

// Reads the sections the log goes on with, into what is given; a log that ends before them (or
// goes on with anything else) holds none. Counts are held against the bytes that are left.
void ReadTrailingSections(LogValueReader& in, DirectoryContinuations& continuations, MftFragments& mft_fragments,
                          std::vector<ExfatFoundPartition>& exfat);

}  // namespace pellora
