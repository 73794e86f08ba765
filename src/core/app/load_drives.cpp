// The drive tree a mode window opens with: the removable disks with their partitions, and volumes.
#include "app/load_drives.hpp"

#include "storage/drive_sources.hpp"

namespace pellora {

DriveListing ReadDriveListing(AppState& app, SearchMode mode, bool system_drives, bool logical_drives) {
  DriveListing listing(std::string(SearchModeLabel(mode)));
  const DriveSources sources = CollectDriveSources(app.devices, system_drives ? &app.system_drives : nullptr);
  RefreshDrives(listing, 0, logical_drives, sources, app.sectors, app.reporter);
  if (logical_drives) {
    listing.tree.EnsureGroup(kLogicalDrives);
    RefreshDrives(listing, 2, true, sources, app.sectors, app.reporter);
  }
  return listing;
}

DriveListing& LoadDrives(AppState& app, SearchMode mode, bool system_drives, bool logical_drives) {
  app.drive_listing = ReadDriveListing(app, mode, system_drives, logical_drives);
  return app.drive_listing;
}

}  // namespace pellora
