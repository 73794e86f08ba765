#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/search_mode.hpp"
#include "exfat/folder_tree.hpp"
#include "fat/found_partition.hpp"
#include "found/found_volumes.hpp"
#include "found/log_sections.hpp"
#include "found/log_tables.hpp"
#include "model/recovered_results.hpp"
#include "ntfs/mft_fragments.hpp"
#include "recognition/partition_params.hpp"
#include "recoverylog/drive_identity.hpp"

namespace pellora {

// The mode a log of a whole Scan Card stores in the place of Basic's 1 and Deep's 2: it holds a log
// of each search the scan ran, and what the scan found by content.
inline constexpr std::uint32_t kScanCardLogMode = 6;

// What a recovery log holds about a finished Basic or Deep search, as the writer reads it from the
// search's results and the volumes they lie on, which write their own sections (nothing is
// copied) ...
struct LogSource {
  SearchMode mode = SearchMode::kBasic;
  const ScannedDrive& drive;
  bool physical_scan = false;
  const RecoveredResults& results;
  const FoundVolumes& volumes;
};

// ... and as the loader hands it back, with what its file system's sections hold.
struct LoadedLog : LoggedSections {
  SearchMode mode = SearchMode::kBasic;
  std::string drive_kind;
  std::string description;
  std::string device_path;  // the drive to read again: the one present now that the log was made of
  PartitionParams partition_params;
  FileSystemParams working_params;
  RecoveredResults results;
};

// Fields 10 to 21 of PartitionParams in the order and widths a log stores them; visit(field) is
// called for each (FileSystemParams const or not).
template <typename Params, typename Visit>
void ForEachFileSystemValue(Params& p, Visit&& visit) {
  visit(p.FatSectors);
  visit(p.SectorsPerCluster);
  visit(p.RootSec);
  visit(p.RootStartSec);
  visit(p.ReserveSecStart);
  visit(p.Cluster0Start);
  visit(p.firstFAT);
  visit(p.secondFAT);
  visit(p.MftStart);
  visit(p.MftMirrStart);
  visit(p.SectorsPerMftRecord);
  visit(p.SectorsPerIndexRecord);
}

// A log holds folders as deep as a search places them and no deeper: one that claims more is
// corrupt (and would make every walk of the tree recurse that deep).
inline constexpr std::size_t kMaxLogTreeDepth = kMaxFolderDepth;

}  // namespace pellora
