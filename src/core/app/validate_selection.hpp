// The first step of every Basic and Deep start: the selected drive item validated for the mode.
#pragma once

#include <optional>

#include "common/search_mode.hpp"
#include "recognition/validate_partition.hpp"
#include "state/app_state.hpp"

namespace pellora {

// A search, a save or a log load runs: nothing else that reads or replaces the results may start.
bool WorkRunning(const AppState& app);

// The selected item of the drive tree becomes the current partition, checked in mode
// (file_system_choice: Deep Search's file-system selector, 0 FAT16, 1 FAT32, 2 NTFS, 3 exFAT). Refused,
// silently, while WorkRunning; otherwise refusals show their message.
Validation ValidateForMode(AppState& app, SearchMode mode, std::optional<int> file_system_choice = std::nullopt);

// Basic Search's start: validated in Basic mode; a drive whose file system no engine reads ends
// the start with the end message.
Validation ValidateBasicStart(AppState& app);

}  // namespace pellora
