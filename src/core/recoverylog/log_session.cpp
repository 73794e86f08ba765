// The log buttons of the Basic and Deep windows: when they may act, saving a log, loading one.
#include "recoverylog/log_session.hpp"

#include "common/value_stream.hpp"
#include "found/log_sections.hpp"
#include "recoverylog/log_messages.hpp"
#include "recoverylog/log_writer.hpp"
#include "state/found_results.hpp"
#include "storage/source_medium.hpp"

namespace pellora {

namespace {

bool HasResults(const AppState& app) {
  const ResultTree& tree = app.results.tree;
  return !tree.Empty() && (!tree.Children(tree.FirstItem()).empty() ||
                           (app.volumes != nullptr && app.volumes->KeepsFileRows(app.results)));
}

}  // namespace

bool AsksToSaveLogOnExit(const AppState& app, bool log_saved) { return !log_saved && HasResults(app); }

bool SaveLogAllowed(AppState& app) {
  if (app.search.Running()) {
    app.ui.ShowMessage(kSaveLogWhileScanning);
    return false;
  }
  if (app.results.tree.Empty() || !app.volumes) {
    app.ui.ShowMessage(kSaveLogNothingScanned);
    return false;
  }
  return !app.log_loading.Running();
}

bool LoadLogAllowed(AppState& app) {
  if (app.search.Running()) {
    app.ui.ShowMessage(kLoadLogWhileScanning);
    return false;
  }
  if (HasResults(app)) {
    app.ui.ShowMessage(kLoadLogAfterScan);
    return false;
  }
  return !app.log_loading.Running();
}

bool LogPlaceAllowed(AppState& app, const std::string& device_path, const std::filesystem::path& path) {
  // A log written onto the card would overwrite what it lists; a FUSE folder that cannot be seen
  // through is asked about, No by default.
  const WriteCheck check = CheckWriteTarget(app.devices, device_path, path);
  if (check.Refused() || (check.verdict == WriteCheck::Verdict::kUnknown &&
                          !app.ui.AskYesNo(UnknownStorageQuestion(path, check.unknown_source), false))) {
    if (check.Refused()) app.ui.ShowMessage(kSaveLogOnDrive);
    return false;
  }
  return true;
}

bool SaveRecoveryLog(AppState& app, const std::filesystem::path& path) {
  if (!app.volumes) return false;
  const ScannedDrive drive = ScannedDriveOf(app.drive_listing);
  const LogSource source{.mode = app.mode.Get() == SearchMode::kDeep ? SearchMode::kDeep : SearchMode::kBasic,
                         .drive = drive,
                         .physical_scan = false,
                         .results = app.results,
                         .volumes = *app.volumes};
  if (!LogPlaceAllowed(app, app.current_device_path, path)) return false;
  try {
    WriteRecoveryLog(path, source);
  } catch (const LogWriteError& error) {
    app.ui.ShowMessage(error.what());
    return false;
  }
  app.ui.ShowMessage(kLogSaved);
  return true;
}

LogLoad ReadLogToInstall(AppState& app, const std::filesystem::path& path, SearchMode mode,
                         const PresentDrivesSource& present) {
  LogLoad load = ReadRecoveryLogFile(path, mode, present, app.ui);
  if (load.end == LogLoadEnd::kLoaded) {
    LoadedLog& log = *load.log;
    // Reads are held to the logged partition from here on, as validating it would have held them.
    app.read_guard.SetReadLimitBytes(log.partition_params.ReadLimitBytes);
    load.volumes = LoggedVolumes({.device_path = log.device_path,
                                  .partition = log.partition_params,
                                  .working = log.working_params,
                                  .mode = log.mode},
                                 log, ReadingOf(app));
  }
  return load;
}

void InstallLoadedLog(AppState& app, LogLoad& load) {
  if (load.end != LogLoadEnd::kLoaded) return;
  LoadedLog& log = *load.log;
  // The log's tree, its folders bound to the volumes of the drive present now (exFAT places them
  // again from what its volumes hold, as the search placed them).
  if (load.volumes) load.volumes->Bind(log.results);
  InstallFound(app, std::move(log.results), std::move(load.volumes));
  app.current_device_path = log.device_path;
  app.read_guard.SetReadLimitBytes(log.partition_params.ReadLimitBytes);
  app.reporter.Guarded("Load recovered data log file...", "LL", "5A", [&] {
    app.ui.ShowText(UiText::kStatus, kLogLoadedStatus);
    app.ui.ShowMessage(kLogLoaded);
  });
}

LogLoad LoadRecoveryLog(AppState& app, const std::filesystem::path& path, const PresentDrivesSource& present) {
  LogLoad load = ReadLogToInstall(app, path, app.mode.Get(), present);
  InstallLoadedLog(app, load);
  return load;
}

PresentDrivesSource PresentDrivesOfListing(const DriveListing& listing) {
  return [&listing](bool) { return PresentDrivesOf(listing); };
}

}  // namespace pellora
