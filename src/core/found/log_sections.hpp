// A recovery log's file-system sections read back: the file system the log's values name reads,
// in the order its volumes wrote them (FoundVolumes::WriteLog*), its section before the folder
// tree and its section after it, and makes the volumes the log describes from what they hold.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "common/search_mode.hpp"
#include "common/value_stream.hpp"
#include "exfat/folder_tree.hpp"
#include "fat/found_partition.hpp"
#include "found/found_volumes.hpp"
#include "ntfs/mft_fragments.hpp"

namespace pellora {

// What a log's file-system sections hold once read.
struct LoggedSections {
  bool ntfs_sorted = false;
  std::vector<FoundPartition> deep_partitions;  // Deep FAT: the partitions the search found
  // Deep NTFS: the rows of the table of partitions (drive, partition, start, end, cluster 0 start,
  // drive end sector), kept as stored.
  std::vector<std::array<std::string, 6>> deep_ntfs_partitions;
  MftFragments mft_fragments;  // Deep NTFS: where the search found the $MFT, when the log says
  // exFAT: the volumes and what was found on them; they read from the device once installed.
  std::vector<ExfatFoundPartition> exfat;
};

// Where a loaded log's volumes lie, by the log's values.
struct LoggedPlace {
  const std::string& device_path;  // the drive present now that the log was made of
  const PartitionParams& partition;
  const FileSystemParams& working;
  SearchMode mode = SearchMode::kBasic;
};

class FoundVolumesLog {
 public:
  virtual ~FoundVolumesLog() = default;
  virtual void ReadBeforeTree(LogValueReader& in, bool deep, LoggedSections& sections) const = 0;
  virtual void ReadAfterTree(LogValueReader& in, RecoveredResults& results, bool deep,
                             LoggedSections& sections) const = 0;
  // The volumes, taking what the sections hold of them. A volume that must read the drive again
  // to be whole (a Basic NTFS log keeps no map of the $MFT) reads it with `reading`.
  virtual std::unique_ptr<FoundVolumes> Volumes(const LoggedPlace& place, LoggedSections& sections,
                                                const VolumeReading& reading) const = 0;
};

// The file system whose sections a log with these values carries.
const FoundVolumesLog& LogOfFileSystem(const PartitionParams& partition);

// The volumes a log read whole describes: exFAT's when its trailing sections carry exFAT volumes,
// else those of the file system its values name.
std::unique_ptr<FoundVolumes> LoggedVolumes(const LoggedPlace& place, LoggedSections& sections,
                                            const VolumeReading& reading);

}  // namespace pellora
