#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "found/found_volumes.hpp"
#include "model/recovered_results.hpp"
#include "recognition/partition_params.hpp"
#include "storage/unreadable_areas.hpp"

namespace pellora {

class ErrorReporter;
class SectorAccess;
class Ui;

// What a Deep Search reads: a range of a device, searched for one file-system type.
struct DeepSearchRequest {
  std::string device_path;
  std::uint64_t start_sector = 0;
  std::uint64_t end_sector = 0;  // not included
  FileSystemKind file_system;
  std::uint64_t read_limit_bytes = 0;
  std::time_t now = 0;        // stamps the miscellaneous folder
  PartitionParams partition;  // the drive item validated for the search, as the log's header keeps it
};

// What a Deep Search found, arranged: the result tree with its tables, and the volumes its folders
// and files lie on (FAT: each partition found; NTFS: the range read with its own values and the
// $MFT where the records found say it lies; exFAT: each volume rebuilt, with every folder and file
// found on it).
struct DeepSearchResult {
  RecoveredResults results;
  std::unique_ptr<FoundVolumes> volumes;
  std::size_t boot_sectors_found = 0;  // FAT, exFAT
  std::size_t directories_found = 0;   // FAT directory clusters, NTFS folder rows, or exFAT folders
  std::size_t records_found = 0;       // NTFS: FILE records and registered index records; exFAT: entry sets
  bool stopped = false;
  bool medium_ended = false;     // the drive ended or went away inside the range: counts as stopped
  UnreadableSummary unreadable;  // the sectors of the range it could not read

  bool Empty() const { return !volumes || !volumes->Found(results); }
};

// The Deep Search worker: reads every sector of the range for the structures of the file system
// (FAT boot sectors and directory clusters; NTFS FILE and INDX records; exFAT boot sectors and
// entry sets), rebuilds the partitions'
// geometry and the folder tree from them, and hands back what it found. It owns every table while
// it runs; nothing else reads them until it returns. A stop request ends the reading at its next
// chunk; what was found up to then is analysed and arranged like a finished search.
DeepSearchResult RunDeepSearch(const DeepSearchRequest& request, SectorAccess& sectors, Ui& ui, ErrorReporter& reporter,
                               std::stop_token stop);

}  // namespace pellora
