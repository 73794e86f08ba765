#pragma once

#include <cstdint>
#include <filesystem>
#include <stop_token>
#include <string>

#include "common/run_stop.hpp"
#include "common/ui.hpp"
#include "found/found_volumes.hpp"
#include "save/original_dates.hpp"
#include "state/app_state.hpp"
#include "state/save_state.hpp"

namespace pellora {

// What one save run works with: the application's state with the results and the volumes they
// lie on, the run's flags, counters and naming state, and the saving window.
class SaveRun {
 public:
  // show_progress false: nothing is shown while files are written (the copy made for viewing).
  // A stop through the token (the saving worker's) ends the run as "Stop" in the saving window does.
  explicit SaveRun(AppState& app, SaveState& state, bool show_progress = true, std::stop_token outside = {});

  AppState& app;
  SaveState& state;
  OriginalDates dates{state.keep_dates};
  // Asked for by a confirmed "Stop", by "Cancel" in the replace window and from outside; every
  // loop of the run tests it.
  RunStop stop;

  bool Stopped() const { return stop.Requested(); }
  // The volumes the results' folders and files lie on; nullptr before any search.
  const FoundVolumes* Volumes() const { return app.volumes.get(); }
  // What a call of the run reads the volumes with: its reads end when the run is stopped.
  VolumeReading Reading() const;

  // The saving window: the file being written, its bytes so far, the counters. Each report takes
  // the button pressed since the last one (Skip, Stop).
  void ShowFile(const std::string& name, const std::filesystem::path& path, std::uint64_t size);
  void ShowFileBytes(std::uint64_t written);
  void ShowCounters();
  // The count window before saving: the totals so far.
  void ShowCount();

  // The destination took no more: the message (once), and from here on every file still selected
  // is named as not saved without being tried; the walk goes on only to name them.
  void OutOfSpace();
  bool DestinationFull() const { return state.end == SaveEnd::kOutOfSpace; }

 private:
  void Report(SavePhase phase);

  bool show_progress_;
  SaveProgress progress_;
};

}  // namespace pellora
