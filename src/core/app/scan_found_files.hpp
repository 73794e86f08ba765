// The files a file-system search found, listed once with their folders, and the bytes of the medium
// they hold: what Scan Card shows by name and keeps its carving out of.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "app/scan_kinds.hpp"
#include "found/found_volumes.hpp"
#include "model/file_list.hpp"
#include "rebuild/continuation_search.hpp"
#include "save/medium_runs.hpp"

namespace pellora {

// A file found by its name.
struct ScanNamedFile {
  std::size_t part = 0;  // the search that found it, among the scan's
  std::string folder;    // its folder's path below the search's top item ("DCIM/100PELLO"); "" for the root
  FileListRow row;       // name, size, date, deleted mark, and where it lies on its volume
  ScanKind kind = ScanKind::kOther;
  Verdict verdict;  // what a check of its content proved, where one ran
};

// Every file of the results, folder by folder in tree order (the root folders first), each once;
// the medium runs their Extents name go to claimed (unsorted, may overlap).
std::vector<ScanNamedFile> ListFoundFiles(const FoundVolumes& volumes, const RecoveredResults& results,
                                          const VolumeReading& reading, const ScanKinds& kinds, std::size_t part,
                                          std::vector<MediumRun>& claimed);

// Runs in medium order, overlapping and touching ones joined.
std::vector<MediumRun> JoinedRuns(std::vector<MediumRun> runs);

}  // namespace pellora
