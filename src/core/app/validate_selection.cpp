// The first step of every Basic and Deep start: the selected drive item validated for the mode.
#include "app/validate_selection.hpp"

#include "state/end_message.hpp"

namespace pellora {

bool WorkRunning(const AppState& app) {
  // Any one of the search, the save or the log load running is enough to block a start.
  return app.search.Running() || app.saving.Running() || app.log_loading.Running();
}

Validation ValidateForMode(AppState& app, SearchMode mode, std::optional<int> file_system_choice) {
  // The refusal comes before any validation runs, so no message is shown for it.
  if (WorkRunning(app)) return Validation::kRefused;
  // clear_search_state is left empty here, and the Deep Search choice is passed through unchanged.
  ValidationContext validation{.listing = app.drive_listing,
                               .devices = app.devices,
                               .guard = app.read_guard,
                               .ui = app.ui,
                               .params = app.selection,
                               .current_device_path = app.current_device_path,
                               .mode = mode,
                               .clear_search_state = {},
                               .file_system_choice = file_system_choice};
  return ValidatePartition(validation);
}

Validation ValidateBasicStart(AppState& app) {
  const Validation outcome = ValidateForMode(app, SearchMode::kBasic);
  // Only an unrecognised file system ends the start with the not-found end message. Every outcome,
  // that one included, goes back to the caller.
  if (outcome == Validation::kUnrecognised) ShowEndMessage(app, {.found = false});
  return outcome;
}

}  // namespace pellora
