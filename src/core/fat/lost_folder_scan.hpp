#pragma once

#include <cstdint>
#include <ctime>
#include <stop_token>

#include "fat/fat_volume.hpp"
#include "model/recovered_results.hpp"

namespace pellora {

class ProgressBar;
class Ui;

// Reads the whole data area and takes every cluster that begins with "." and ".." entries as a
// folder, existing or deleted: its "." names its own first cluster, its ".." its parent's. Folders
// of the root directory are placed at once (named from the root listing taken first); the others
// go to the directory table for the arrangement. A deleted folder's FAT chain is gone, so the
// clusters its directory grew into later are found by their entries too and joined to it (the
// results' continuations); those no folder can be found for become folders of their own, "DIRn"
// under the miscellaneous folder. The volume's cancel ends the scan between chunks and its reads;
// what was found stays. True when the medium ended or went away before end_sector (the person was
// told): the search is not complete.
bool ScanLostFatFolders(const FatVolume& volume, std::uint64_t end_sector, RecoveredResults& results, Ui& ui,
                        ProgressBar& progress, std::time_t now);

// The root directory's entries (folders, and files with odd attributes) as the root entry list.
void ListRootEntries(const FatVolume& volume, std::vector<RootEntry>& root_entries);

}  // namespace pellora
