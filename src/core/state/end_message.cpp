/*
 * Builds and shows the text that ends a search. Basic and Deep get a text naming their mode and
 * pointing to the other mode, and they follow a shown-once flag and the state's stop flag. Other
 * modes get a plain stopped or completed line. BeginSearchRun resets both flags so the next Basic
 * or Deep end is shown.
 */
#include "state/end_message.hpp"

namespace pellora {

namespace {

bool ShownOnce(SearchMode mode) { return mode == SearchMode::kBasic || mode == SearchMode::kDeep; }

}  // namespace

std::string EndMessageText(SearchMode mode, SearchOutcome outcome) {
  if (ShownOnce(mode)) {
    const std::string mode_name = mode == SearchMode::kBasic ? "Basic Search Mode" : "Deep Search Mode";
    // Nothing found reads "not possible" whether or not the search was stopped.
    const char* verb = !outcome.found ? "not possible" : (outcome.stopped ? "stopped" : "completed");
    return std::string("Recovery is ") + verb + " in " + mode_name + ", use other search mode to recover your data.";
  }
  return outcome.stopped ? "Searching of files in specified disk sectors is stopped."
                         : "Searching of files in specified disk sectors is completed.";
}

void ShowEndMessage(AppState& app, SearchOutcome outcome, std::string_view more) {
  const SearchMode mode = app.mode.Get();
  if (ShownOnce(mode)) {
    // exchange sets the flag and returns its old value, so a second found end in one run returns
    // here; an end with nothing found is always shown and leaves the flag alone.
    if (outcome.found && app.end_message_shown.exchange(true)) return;
    // A stop recorded in the state counts even when the caller passed stopped as false.
    outcome.stopped = outcome.stopped || app.stopped.load();
  }
  std::string text = EndMessageText(mode, outcome);
  // A stopped search has not shown that nothing is there.
  if (!outcome.found && !outcome.stopped) text.append("\n\n").append(kNextRoadText);
  if (!more.empty()) text.append("\n\n").append(more);
  app.ui.ShowEndMessage(text);
}

void BeginSearchRun(AppState& app) {
  app.stopped.store(false);
  app.end_message_shown.store(false);
}

}  // namespace pellora
