// The log buttons of the Basic and Deep windows: when they may act, saving a log, loading one.
#include "recoverylog/log_session.hpp"

#include "ntfs/mft_fragments.hpp"
#include "recoverylog/log_messages.hpp"
#include "recoverylog/log_writer.hpp"
#include "recoverylog/value_stream.hpp"
#include "state/current_volume.hpp"
#include "state/exfat_results.hpp"
#include "storage/source_medium.hpp"

namespace pellora {

namespace {

bool HasResults(const AppState& app) {
  const ResultTree& tree = app.results.tree;
  return !tree.Empty() && (!tree.Children(tree.FirstItem()).empty() || app.results.ntfs_files.Size() > 0);
}

}  // namespace

bool AsksToSaveLogOnExit(const AppState& app, bool log_saved) { return !log_saved && HasResults(app); }

bool SaveLogAllowed(AppState& app) {
  if (app.search.Running()) {
    app.ui.ShowMessage(kSaveLogWhileScanning);
    return false;
  }
  if (app.results.tree.Empty()) {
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

bool SaveRecoveryLog(AppState& app, const std::filesystem::path& path,
                     const std::vector<FoundPartition>* deep_partitions) {
  const ScannedDrive drive = ScannedDriveOf(app.drive_listing);
  // Deep Search on NTFS keeps where it found the $MFT, which no record 0 may tell again.
  const bool deep = app.mode.Get() == SearchMode::kDeep;
  const MftFragments* fragments =
      deep && app.partition_params.fs.ParamsFileSystemName.Ntfs() ? &app.mft_fragments : nullptr;
  const LogSource source{.mode = deep ? SearchMode::kDeep : SearchMode::kBasic,
                         .drive = drive,
                         .physical_scan = false,
                         .partition_params = app.partition_params,
                         .working_params = app.working_params,
                         .results = app.results,
                         .ntfs_sorted = false,
                         .deep_partitions = deep_partitions,
                         .mft_fragments = fragments,
                         .exfat = &app.exfat.partitions};
  // A log written onto the card would overwrite what it lists; a FUSE folder that cannot be seen
  // through is asked about, No by default.
  const WriteCheck check = CheckWriteTarget(app.devices, app.current_device_path, path);
  if (check.Refused() || (check.verdict == WriteCheck::Verdict::kUnknown &&
                          !app.ui.AskYesNo(UnknownStorageQuestion(path, check.unknown_source), false))) {
    if (check.Refused()) app.ui.ShowMessage(kSaveLogOnDrive);
    return false;
  }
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
  if (load.end != LogLoadEnd::kLoaded) return load;
  const LoadedLog& log = *load.log;
  // A Basic NTFS log keeps no map of the $MFT: its result finds its records through it again, as
  // the search did (a Deep NTFS log keeps where the search found it). Reads are held to the logged
  // partition from here on, as validating it would have held them.
  if (log.mode == SearchMode::kBasic && log.partition_params.fs.ParamsFileSystemName.Ntfs()) {
    app.read_guard.SetReadLimitBytes(log.partition_params.ReadLimitBytes);
    load.mft_fragments = BuildMftFragments(
        NtfsVolumeOf(app.sectors, &app.reporter, log.device_path, log.partition_params, log.working_params));
  }
  return load;
}

void InstallLoadedLog(AppState& app, LogLoad& load) {
  if (load.end != LogLoadEnd::kLoaded) return;
  LoadedLog& log = *load.log;
  app.results = std::move(log.results);
  // exFAT volumes read from the drive present now; the tree is placed again from what they hold,
  // as the search placed it.
  app.exfat.Clear();
  app.exfat.partitions = std::move(log.exfat);
  for (ExfatFoundPartition& partition : app.exfat.partitions) {
    partition.fs.volume.sectors = &app.sectors;
    partition.fs.volume.device_path = log.device_path;
  }
  if (!app.exfat.Empty()) {
    const bool loading = app.results.loading_log;
    app.results.tree.Clear();
    app.results.nodes.Clear();
    app.results.loading_log = false;
    PlaceExfatTrees(app.results, app.exfat);
    app.results.loading_log = loading;
  }
  app.partition_params = log.partition_params;
  app.working_params = log.working_params;
  app.current_device_path = log.device_path;
  app.read_guard.SetReadLimitBytes(app.partition_params.ReadLimitBytes);
  // Basic NTFS: where the $MFT lies, found again on its drive while reading; Deep Search: where the
  // search found it, as the log keeps it (older logs keep none: records are read where they were
  // found).
  app.mft_fragments = log.mode == SearchMode::kBasic ? std::move(load.mft_fragments) : std::move(log.mft_fragments);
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
