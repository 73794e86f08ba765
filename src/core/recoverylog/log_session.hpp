// The log buttons of the Basic and Deep windows: when they may act, saving a log, loading one.
#pragma once

#include <filesystem>
#include <vector>

#include "recoverylog/log_loader.hpp"
#include "state/app_state.hpp"

namespace pellora {

// The "Save Log" and "Load Log" buttons of the Basic and Deep windows refuse, with their message,
// before anything was scanned, while a scan runs, and (loading) once the window shows results.
bool SaveLogAllowed(AppState& app);
bool LoadLogAllowed(AppState& app);

// Closing a Basic or Deep window (or going "Back") asks kSaveLogOnExitQuestion while the window
// shows results that were neither saved to nor loaded from a log.
bool AsksToSaveLogOnExit(const AppState& app, bool log_saved);

// Whether a log of device_path may be written at path: never on the drive it lists (said), and on
// storage that cannot be seen through only when the person says so.
bool LogPlaceAllowed(AppState& app, const std::string& device_path, const std::filesystem::path& path);

// Writes the log of what the current Basic or Deep search found, with the volumes it lies on, then
// says so. A failure shows the system's text. True when written (the window's log-saved flag
// follows it, as it follows a load).
bool SaveRecoveryLog(AppState& app, const std::filesystem::path& path);

// Loading a log is read, then install. Reading (on a worker) reads and checks the log for the
// window of mode, asking through the Ui as it goes, and makes the volumes its results lie on (a
// Basic NTFS log finds where its $MFT lies on its drive again, as the search did). Of app it uses
// only what may be shared with other threads: the Ui, the sector access with its read guard, and
// the reporter.
LogLoad ReadLogToInstall(AppState& app, const std::filesystem::path& path, SearchMode mode,
                         const PresentDrivesSource& present);
// Installing (on the thread that owns the state): a loaded log's results and volumes replace the
// state's, and its drive is the one saving keeps away from, as a finished scan would have left
// them; then it says so. Nothing happens unless it loaded.
void InstallLoadedLog(AppState& app, LogLoad& load);
// Both on the calling thread, in the window of the current mode.
LogLoad LoadRecoveryLog(AppState& app, const std::filesystem::path& path, const PresentDrivesSource& present);

// The drives of the current mode's drive tree; the logical drives are listed when asked for.
PresentDrivesSource PresentDrivesOfListing(const DriveListing& listing);

}  // namespace pellora
