#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

#include "common/guard.hpp"
#include "common/search_mode.hpp"
#include "common/shell_open.hpp"
#include "common/ui.hpp"
#include "common/worker.hpp"
#include "found/found_volumes.hpp"
#include "model/recovered_results.hpp"
#include "recognition/partition_params.hpp"
#include "state/save_state.hpp"
#include "storage/device_map.hpp"
#include "storage/drive_listing.hpp"
#include "storage/read_guard.hpp"
#include "storage/sector_access.hpp"
#include "storage/system_drives.hpp"

namespace pellora {

// The process-wide state, made of the pieces each subsystem owns. Created at start-up and alive
// until exit; workers are handed the pieces they need.
struct AppState {
  explicit AppState(Ui& user_interface) : ui(user_interface) {}
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;
  ~AppState() { EndWorkers(); }

  // Every worker is asked to stop, the questions any of them waits on answer their cancel choice,
  // and only then is each joined: a join never waits on a window nobody will answer. Called before
  // anything the workers use goes away.
  void EndWorkers() {
    for (WorkerSlot* slot : {&drive_loading, &search, &log_loading, &saving}) slot->RequestStop();
    ui.ReleaseQuestions();
    for (WorkerSlot* slot : {&drive_loading, &search, &log_loading, &saving}) slot->Join();
  }

  Ui& ui;
  CurrentMode mode;
  ReadGuard read_guard{mode};
  DeviceMap devices;
  SectorAccess sectors{devices, read_guard, ui};
  ErrorReporter reporter{ui, mode};

  // The machine's own drives (probed when drives are listed) and the drive tree of the current
  // mode's window with the tables its listing fills.
  SystemDrives system_drives;
  DriveListing drive_listing;
  // The drive item the mode's window validated last: where it lies and what it holds (no values of
  // its file system: those are the found volumes'). A search's request is made of it.
  PartitionParams selection;
  // The drive searches read from and saving is kept away from: the validated one, or the one the
  // results were found on (a loaded log's).
  std::string current_device_path;

  // Opens files, folders and links with the desktop's programs.
  std::shared_ptr<Launcher> launcher = std::make_shared<ProcessLauncher>();
  // Files opened for viewing so far (their temporary copies are numbered by it).
  std::atomic<std::uint64_t> preview_count{0};

  // What the last Basic or Deep search (or a loaded log) found: the result tree and its tables, and
  // the volumes its folders and files lie on (none before the first).
  RecoveredResults results;
  // What the last Basic or Deep search could not read, for its end message and --json.
  UnreadableSummary search_unreadable;
  std::unique_ptr<FoundVolumes> volumes;

  // Saving what a Basic or Deep search found: the destination, the flags and counters of the run.
  SaveState save;

  std::filesystem::path temp_folder;

  // One slot per kind of background work; a kind never runs twice at once.
  WorkerSlot drive_loading;
  WorkerSlot search;
  WorkerSlot log_loading;
  WorkerSlot saving;

  // Set when the user confirmed a stop; cleared by the Basic and Deep workers when they start.
  std::atomic<bool> stopped{false};
  // The Basic and Deep end message is shown at most once per search.
  std::atomic<bool> end_message_shown{false};
};

}  // namespace pellora
