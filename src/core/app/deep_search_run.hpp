// Deep Search from the application's side: its start and the hand-over of what it found.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>

#include "search/deep_search.hpp"
#include "state/app_state.hpp"
#include "state/end_message.hpp"

namespace pellora {

// The Deep Search of the partition or range that validation selected.
DeepSearchRequest DeepRequestFor(const AppState& app, std::time_t now);

// A range of sectors typed for a search: start included, end not.
struct SectorSpan {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
};

// Deep Search's start up to the worker: the selected drive item validated in Deep mode (with the
// file system chosen for a drive whose type is not recognised, else the window asks for one), then
// the typed range, when there is one, replaces the drive's own extent (ApplySearchRange). False
// when refused; the message said why.
bool ValidateDeepStart(AppState& app, std::optional<int> file_system_choice, std::optional<SectorSpan> range);
// What a Deep Search begins with once validated: the flags of a new search cleared, the results
// emptied, and the request its worker runs.
DeepSearchRequest BeginDeepSearch(AppState& app, std::time_t now);

// The range fields of a Deep Search: the typed range replaces the validated drive's own extent
// (its end held to the disk's). Refuses, with the window's message, a range that ends where it
// starts or before.
bool ApplySearchRange(AppState& app, std::uint64_t start, std::uint64_t end);

// Hands a finished (or stopped) Deep Search over to the application: its results and the volumes
// it found become the state's. Install also shows the end message; a window that shows the tree
// first takes the result and shows the message itself once the tree is drawn.
void TakeDeepSearchResult(AppState& app, DeepSearchResult&& result);
void InstallDeepSearchResult(AppState& app, DeepSearchResult&& result);
// The end message of the Deep Search whose result is the current one.
void ShowDeepEndMessage(AppState& app);

}  // namespace pellora
