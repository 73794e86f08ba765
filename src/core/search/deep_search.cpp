/*
 * Runs the Deep Search worker for the requested file system (FAT, NTFS or exFAT, checked in that
 * order) inside one guarded call, while an UnreadableTally collects the unreadable areas.
 * Afterwards the result is marked stopped and given its summary of unreadable sectors, which is
 * also recorded with the reporter.
 */
#include "search/deep_search.hpp"

#include "common/guard.hpp"
#include "search/deep_exfat_search.hpp"
#include "search/deep_fat_search.hpp"
#include "search/deep_ntfs_search.hpp"
#include "storage/sector_access.hpp"

namespace pellora {

DeepSearchResult RunDeepSearch(const DeepSearchRequest& request, SectorAccess& sectors, Ui& ui, ErrorReporter& reporter,
                               std::stop_token stop) {
  DeepSearchResult result;
  UnreadableAreas unreadable;
  // Held across the whole search; unreadable is summarised only after the worker returns.
  const UnreadableTally tally(unreadable);
  reporter.Guarded("Serarching for lost data...", "R", "2TH", [&] {
    // A kind that is none of the three runs no worker and returns an empty result.
    if (request.file_system.Fat())
      DeepSearchFat(request, sectors, ui, reporter, stop, result);
    else if (request.file_system.Ntfs())
      DeepSearchNtfs(request, sectors, ui, reporter, stop, result);
    else if (request.file_system.Exfat())
      DeepSearchExfat(request, sectors, ui, reporter, stop, result);
  });
  // A stop request and a medium that ended early both count as stopped.
  result.stopped = stop.stop_requested() || result.medium_ended;
  result.unreadable = unreadable.Summary(request.device_path);
  RecordUnreadable(reporter, "Serarching for lost data...", "R", "2TH", result.unreadable);
  return result;
}

}  // namespace pellora
