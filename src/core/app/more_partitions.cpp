// "Search More Partitions": a listed disk searched for lost partitions on a copy of the listing.
#include "app/more_partitions.hpp"

namespace pellora {

std::optional<smpparam> SelectedDisk(const DriveListing& listing) {
  std::optional<int> item = listing.tree.selected;
  // A selected partition is replaced by its parent disk.
  if (item && listing.tree.Item(*item).kind == DriveItemKind::kPartition) item = listing.tree.Item(*item).parent;
  const smpparam* geometry = item ? listing.Geometry(*item) : nullptr;
  // An item without geometry, or no selection, gives nothing.
  if (geometry == nullptr) return std::nullopt;
  return *geometry;
}

MorePartitions SearchMorePartitions(DriveListing listing, const smpparam& disk, LostPartitionMode mode,
                                    SectorAccess& sectors, Ui& ui, ErrorReporter& reporter, std::stop_token stop) {
  // The listing is moved into the result first, so the partitions the search adds land in the copy
  // that is returned; found stays 0 unless SearchDisk returns.
  MorePartitions more{.listing = std::move(listing), .disk = disk, .found = 0};
  reporter.Guarded("Search more partition for selected drive...", "LD", "1FA", [&] {
    LostPartitionSearch search{
        .sectors = sectors, .listing = more.listing, .ui = &ui, .stop = std::move(stop), .silent = {}};
    more.found = SearchDisk(search, disk, mode);
  });
  return more;
}

std::string InstallMorePartitions(AppState& app, MorePartitions&& found) {
  // The whole listing is replaced, so any change made to the state's listing after the copy was
  // taken is lost.
  app.drive_listing = std::move(found.listing);
  // The message is built from the listing just installed.
  return DiskResultMessage(found.found, app.drive_listing, found.disk);
}

}  // namespace pellora
