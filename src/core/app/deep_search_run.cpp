// Deep Search from the application's side: its start and the hand-over of what it found.
#include "app/deep_search_run.hpp"

#include <algorithm>

#include "app/modes.hpp"
#include "app/validate_selection.hpp"
#include "state/end_message.hpp"
#include "state/found_results.hpp"

namespace pellora {

// The worker gets the selection's Range fields, not StartSector/EndSector, so a range set by
// ApplySearchRange is what it reads; the device is the app's current one.
DeepSearchRequest DeepRequestFor(const AppState& app, std::time_t now) {
  const PartitionParams& p = app.selection;
  return {.device_path = app.current_device_path,
          .start_sector = p.RangeStart,
          .end_sector = p.RangeEnd,
          .file_system = p.FileSystemName,
          .read_limit_bytes = p.ReadLimitBytes,
          .now = now,
          .partition = p};
}

bool ApplySearchRange(AppState& app, std::uint64_t start, std::uint64_t end) {
  PartitionParams& p = app.selection;
  const std::uint64_t disk_total = app.drive_listing.current_total_sectors;
  // The end is clamped before the check. On a disk of 1000 sectors, 200..5000 becomes 200..1000,
  // and 1200..5000 becomes 1200..1000, which is refused.
  end = std::min(end, disk_total);
  if (end <= start) {
    app.ui.ShowMessage(kEndNotAfterStart);
    return false;
  }
  p.StartSector = p.RangeStart = start;
  p.EndSector = p.RangeEnd = end;
  // Since end is already at most disk_total, this is disk_total * 512: a 1000-sector disk allows
  // 512000 bytes, whatever the range.
  p.ReadLimitBytes = std::max(disk_total, end) * 512;
  // The read guard takes the same limit, so it matches the limit in the request.
  app.read_guard.SetReadLimitBytes(p.ReadLimitBytes);
  app.ui.ShowText(UiText::kSearchRange, SearchRangeText(start, end));
  return true;
}

bool ValidateDeepStart(AppState& app, std::optional<int> file_system_choice, std::optional<SectorSpan> range) {
  const Validation outcome = ValidateForMode(app, SearchMode::kDeep, file_system_choice);
  if (outcome == Validation::kRefused) return false;
  if (outcome == Validation::kUnrecognised) {
    app.ui.ShowMessage(kSelectFileSystemType);
    return false;
  }
  // With no range, the validated drive's own extent stands; with one, ApplySearchRange decides the
  // outcome.
  return !range || ApplySearchRange(app, range->start, range->end);
}

DeepSearchRequest BeginDeepSearch(AppState& app, std::time_t now) {
  // The new search's flags and the results are cleared before the request is read from the
  // selection.
  BeginSearchRun(app);
  ClearFound(app);
  return DeepRequestFor(app, now);
}

void TakeDeepSearchResult(AppState& app, DeepSearchResult&& result) {
  InstallFound(app, std::move(result.results), std::move(result.volumes));
  // This only sets the flag. A run that completes leaves it as it was.
  if (result.stopped) app.stopped = true;
  // The unreadable list is replaced, not added to.
  app.search_unreadable = std::move(result.unreadable);
}

void ShowDeepEndMessage(AppState& app) {
  // A missing volumes object counts as nothing found, as does an empty tree.
  ShowEndMessage(app, {.found = !app.results.tree.Empty() && app.volumes && app.volumes->Found(app.results)},
                 app.search_unreadable.Text());
}

void InstallDeepSearchResult(AppState& app, DeepSearchResult&& result) {
  // The result is installed first because the end message reads it from the state.
  TakeDeepSearchResult(app, std::move(result));
  ShowDeepEndMessage(app);
}

}  // namespace pellora
