// What the last Basic or Deep search (or a loaded log) found, as the state keeps it.
#pragma once

#include <memory>
#include <stop_token>

#include "found/found_volumes.hpp"
#include "state/app_state.hpp"

namespace pellora {

// Before a search replaces them: the state's results and volumes are emptied.
void ClearFound(AppState& app);

// On the thread that owns the state: a search's or a loaded log's results (their folders bound to
// the volumes) become the state's, with the volumes they were found on.
void InstallFound(AppState& app, RecoveredResults&& results, std::unique_ptr<FoundVolumes> volumes);

// What one call reads the state's volumes with: its sector access, its reporter and the call's stop.
VolumeReading ReadingOf(AppState& app, std::stop_token stop = {});

}  // namespace pellora
