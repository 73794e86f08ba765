// The drive and range a carving search reads, checked as a mode window's first click checks them.
#include "app/search_selection.hpp"

#include <algorithm>

#include "storage/device_path.hpp"
#include "storage/source.hpp"

namespace pellora {

namespace {

// No selection, with the message the window shows.
SearchSelectionOutcome Refuse(std::string_view message) { return {std::nullopt, std::string(message)}; }

}  // namespace

SearchSelectionRequest SearchRequestFor(const DriveListing& listing, int item) {
  SearchSelectionRequest request;
  const DriveTree& tree = listing.tree;
  // An invalid item leaves the device path empty, and SelectSearchRange then refuses it with
  // kSelectDriveText.
  if (!tree.Valid(item)) return request;
  const DriveItem& drive = tree.Item(item);
  if (drive.kind == DriveItemKind::kPartition) {
    const DriveItem& disk = tree.Item(drive.parent);
    // The partition tables are keyed by disk number. Without the disk's info or a table for it,
    // the request stays empty.
    const auto found = listing.partitions.find(drive.disk_number);
    if (!disk.info || found == listing.partitions.end()) return request;
    const DiskPartition& partition = found->second.At(drive.partition_index);
    request.device_path = disk.info->device_path;
    // The end is clipped to the disk's size. A partition ending at sector 1000 on a 900-sector
    // disk gives the range up to 900.
    request.range = SectorRangeFields{partition.start, std::min(partition.end, disk.info->total_sectors)};
    request.partition_type = partition.file_system;
  } else if (drive.info) {
    request.device_path = drive.info->device_path;
    request.range = SectorRangeFields{0, drive.info->total_sectors};
    // Only a volume carries a type text. A whole physical disk leaves it empty.
    if (drive.kind == DriveItemKind::kVolume) request.partition_type = drive.info->file_system;
  }
  return request;
}

SearchSelectionOutcome SelectSearchRange(const DeviceMap& devices, std::string_view search_type,
                                         const SearchSelectionRequest& request) {
  if (request.device_path.empty()) return Refuse(kSelectDriveText);
  // The checks run in this order, so a missing start is reported before a bad end.
  if (request.range && !request.range->start) return Refuse(kEnterStartSectorText);
  // An empty end field counts as 0 and so is never after the start.
  if (request.range && request.range->end.value_or(0) <= *request.range->start) return Refuse(kEndNotAfterStartText);

  int error = 0;
  // The device is opened to prove it can be read and, for a whole-drive search, to learn its size.
  // It is released when the function returns.
  const std::unique_ptr<Source> device = devices.Open(request.device_path, &error);
  if (!device) return Refuse(kDriveUnavailableText);

  SearchSelection selection;
  selection.device_path = request.device_path;
  if (request.range) {
    selection.start_sector = *request.range->start;
    selection.end_sector = *request.range->end;
  } else {
    // The size is counted in 512-byte sectors and any remainder is dropped. For example,
    // 1,000,000,000 bytes gives 1,953,125 sectors.
    selection.end_sector = device->SizeBytes() / 512;
    if (selection.end_sector == 0) return Refuse(kEndNotAfterStartText);
  }

  auto& rows = selection.information;
  // Rows are numbered from 1 as they are added, so a skipped Partition Type row moves the numbers
  // of the later rows up.
  const auto add = [&rows](std::string_view label, std::string value) {
    rows.emplace_back(std::to_string(rows.size() + 1) + ". " + std::string(label) + " : ", std::move(value));
  };
  add("Search Type", std::string(search_type));
  const auto volume = ParseVolumePath(request.device_path);
  // A volume path always gets this row, even when its type text is empty.
  if (volume || !request.partition_type.empty()) add("Partition Type", request.partition_type);
  add("Start Sector", std::to_string(selection.start_sector));
  add("End Sector", std::to_string(selection.end_sector));
  if (volume) {
    add("Drive", std::string(1, *volume));
  } else {
    const auto disk = ParsePhysicalDrivePath(request.device_path);
    // A physical-drive path shows as "Disk - N". Any other path is shown as it stands.
    add("Drive", disk ? "Disk - " + std::to_string(*disk) : request.device_path);
  }
  return {std::move(selection), {}};
}

}  // namespace pellora
