#pragma once

#include <string>
#include <string_view>

#include "common/search_mode.hpp"
#include "state/app_state.hpp"

namespace pellora {

// The road a person who found nothing in one of the searches is told to take next, beside the
// search's own end text.
inline constexpr std::string_view kNextRoadText = "Scan Card tries every way, including formatted cards.";

// How a search ended, as its end message tells it.
struct SearchOutcome {
  bool found = false;    // the result tree holds something the search found; the carving: a file written
  bool stopped = false;  // stopped by the person, or by a medium that ended under it
};

// The text of the end-of-search window for a mode and how its search ended.
std::string EndMessageText(SearchMode mode, SearchOutcome outcome);

// Shows the end message of the current mode; in Basic and Deep a stop the person confirmed counts
// too, and an end with something found is shown at most once per search. An end with nothing found,
// not stopped, names the road to take next after a blank line. `more` (what could not be read, files cut short)
// follows after a blank line: it never goes unsaid beside a "completed".
void ShowEndMessage(AppState& app, SearchOutcome outcome, std::string_view more = {});

// What a Basic or Deep worker does first: clear the stopped and shown-once flags.
void BeginSearchRun(AppState& app);

}  // namespace pellora
