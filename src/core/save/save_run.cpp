/*
 * Carries one save run's shared state and turns its counters into reports to the saving window,
 * reading back the button pressed there. Every Show call goes through Report, which copies the
 * counters into progress_ and acts on Skip or Stop. The file fields stay in progress_ between
 * calls, so ShowFileBytes updates only the bytes written for the file last set by ShowFile.
 */
#include "save/save_run.hpp"

#include "common/output_file.hpp"
#include "save/destination_naming.hpp"
#include "state/found_results.hpp"

namespace pellora {

SaveRun::SaveRun(AppState& app_state, SaveState& save_state, bool show_progress, std::stop_token outside)
    : app(app_state), state(save_state), stop(std::move(outside)), show_progress_(show_progress) {}

VolumeReading SaveRun::Reading() const { return ReadingOf(app, stop.Token()); }

void SaveRun::ShowFile(const std::string& name, const std::filesystem::path& path, std::uint64_t size) {
  progress_.file_name = name;
  progress_.file_path = PathDisplayText(path.native());
  progress_.file_written = 0;
  progress_.file_size = size;
  Report(SavePhase::kSaving);
}

void SaveRun::ShowFileBytes(std::uint64_t written) {
  progress_.file_written = written;
  Report(SavePhase::kSaving);
}

void SaveRun::ShowCounters() { Report(SavePhase::kSaving); }

void SaveRun::ShowCount() { Report(SavePhase::kCounting); }

void SaveRun::Report(SavePhase phase) {
  // Without progress, nothing is shown and no button is read.
  if (!show_progress_) return;
  const SaveCounters& c = state.counters;
  progress_.phase = phase;
  // While counting, the done counts are shown as zero, since nothing has been saved yet.
  progress_.files_done = phase == SavePhase::kCounting ? 0 : c.files_done;
  progress_.files_selected = c.files_selected;
  progress_.folders_saved = phase == SavePhase::kCounting ? 0 : c.folders_saved;
  progress_.folders_selected = c.folders_selected;
  progress_.invalid_entries = c.invalid_entries;
  switch (app.ui.ShowSaveProgress(progress_)) {
    case SaveButton::kSkip:
      // A Skip pressed while counting is dropped, as there is no file to skip yet.
      if (phase == SavePhase::kSaving) state.skip = true;
      break;
    case SaveButton::kStop:
      stop.Request();
      break;
    case SaveButton::kNone:
      break;
  }
}

void SaveRun::OutOfSpace() {
  // The message is shown only on the first call; later calls just keep the end at kOutOfSpace.
  if (state.end != SaveEnd::kOutOfSpace) app.ui.ShowMessage(kSaveFailureText, kMessageCaption);
  state.end = SaveEnd::kOutOfSpace;
}

}  // namespace pellora
