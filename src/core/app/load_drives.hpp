// The drive tree a mode window opens with: the removable disks with their partitions, and volumes.
#pragma once

#include "state/app_state.hpp"

namespace pellora {

// What a search window lists when it opens: a fresh drive tree labelled with the mode, the
// removable disks with their partitions (read from the disks) and, with the logical-drives box
// ticked, the volumes. The machine's own drives are included when they were probed
// (system_drives). Of app it reads only what may be shared with other threads (the device map, the
// probed drives, the sector access and the reporter), so it may run on a worker; the caller
// installs the listing.
DriveListing ReadDriveListing(AppState& app, SearchMode mode, bool system_drives, bool logical_drives = true);

// The same, installed as the state's listing on the calling thread.
DriveListing& LoadDrives(AppState& app, SearchMode mode, bool system_drives, bool logical_drives = true);

}  // namespace pellora
