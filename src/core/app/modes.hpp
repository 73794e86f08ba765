// The mode buttons of the main window, and what every mode's search shares.
#pragma once

#include <string_view>

#include "app/program.hpp"
#include "common/search_mode.hpp"
#include "state/end_message.hpp"

namespace pellora {

// What every mode's stop button asks first (and Ctrl-C on the command line).
inline constexpr std::string_view kStopSearchingQuestion = "Do you want to stop searching?";

enum class StartModeOutcome {
  kIgnored,    // a search or a log load is running: the button does nothing
  kModeSet,    // the mode changed, but drives are still being loaded for the previous click
  kLoadDrives  // the mode changed; the caller loads the drives and opens the mode's window
};

// A mode button of the main window. Basic and Deep start from empty results and reset the read
// guard's counters; the carving modes keep what an earlier Basic or Deep search found.
StartModeOutcome StartMode(Program& app, SearchMode mode);

}  // namespace pellora
