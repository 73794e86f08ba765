/*
 * Checks the drive-tree selection before a partition search and fills PartitionParams with the
 * disk, file system, range and read limit that the search will use. ValidatePartition resets the
 * params and refuses an empty, top or group selection. It reads the selection's numbers back from
 * the tree's detail rows through ReadSelection, lets an explicit file-system choice override them,
 * and opens the device path through the device map. Only a selection that passes every check sets
 * the ReadGuard's byte limit and counts a validated partition for the mode. ValidatedCount reads
 * that count back, so the first validation in a mode can clear earlier search state.
 */
#include "recognition/validate_partition.hpp"

#include <algorithm>

#include "common/text.hpp"
#include "common/ui.hpp"
#include "recognition/file_system_name.hpp"
#include "storage/device_map.hpp"
#include "storage/device_path.hpp"
#include "storage/drive_details.hpp"
#include "storage/drive_listing.hpp"
#include "storage/read_guard.hpp"

namespace pellora {

namespace {

// A row whose value is missing, unparsable or not positive yields 0, so callers get an unsigned
// sector count that never wraps from a negative value.
std::uint64_t RowNumber(const std::vector<DetailRow>& rows, std::string_view label) {
  const std::int64_t value = ParseDecimalPrefix(DetailValue(rows, label));
  return value > 0 ? static_cast<std::uint64_t>(value) : 0;
}

// The values of one selected tree item, gathered before anything is checked or opened.
struct Selection {
  int disk_number = 0;
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::string file_system;
  bool volume = false;
  bool found = false;  // a partition the lost-partition search added
  bool dynamic = false;
  std::string volume_path;
};

// Where the search of a whole disk begins: a Basic Search reads the file system of a disk without
// partitions at the end of its first track, as disks were laid out; a Deep Search reads every
// sector, so that a volume that begins before it (a small card's, at sector 1) is found too.
std::uint64_t WholeDiskStart(SearchMode mode) { return mode == SearchMode::kDeep ? 0 : 63; }

// The selection's numbers come from the tree's detail rows (the texts the details pane shows), so
// the labels must match those rows exactly, trailing blanks included.
Selection ReadSelection(const DriveListing& listing, int item, SearchMode mode) {
  const DriveTree& tree = listing.tree;
  const DriveItem& selected = tree.Item(item);
  const auto& rows = tree.details;
  Selection s;
  switch (selected.kind) {
    case DriveItemKind::kPartition: {
      s.disk_number = static_cast<int>(RowNumber(rows, "1. Disk Number : "));
      s.start = RowNumber(rows, "5. Start Sector : ");
      s.end = RowNumber(rows, "6. End Sector : ");
      s.file_system = FileSystemFromLabel(DetailValue(rows, "3. Partition Type : "));
      // The found flag is looked up by the item's own disk number and partition index; an index
      // outside the disk's list leaves found false.
      if (const auto list = listing.partitions.find(selected.disk_number); list != listing.partitions.end()) {
        const auto entries = list->second.Entries();
        if (selected.partition_index >= 0 && static_cast<std::size_t>(selected.partition_index) < entries.size())
          s.found = entries[static_cast<std::size_t>(selected.partition_index)].found;
      }
      const DriveItem& disk = tree.Item(selected.parent);
      s.dynamic = disk.info && disk.info->dynamic_disk;
      break;
    }
    // For a whole disk the end is its sector count. In Basic mode the start is 63, unless the
    // first listed partition begins earlier: a first partition at 0 gives min(63, 0) = 0.
    case DriveItemKind::kDisk: {
      s.disk_number = listing.current_disk_number;
      s.start = WholeDiskStart(mode);
      s.end = RowNumber(rows, "7. Sectors :");
      const auto children = tree.Children(item);
      if (!children.empty()) {
        s.file_system = FileSystemFromLabel(tree.Item(children.front()).label);
        // A first partition that begins before that sector (a volume without a partition table
        // begins at 0) is read where it begins.
        if (const auto list = listing.partitions.find(s.disk_number); list != listing.partitions.end())
          if (const auto entries = list->second.Entries(); !entries.empty())
            s.start = std::min(s.start, entries.front().start);
      } else if (selected.info && IsRecognisedFileSystem(selected.info->file_system)) {
        s.file_system = selected.info->file_system;
      } else {
        // With no partition and no recognised file system, the file system is guessed from the
        // size of the area from sector 63 to the end.
        s.file_system = GuessFileSystemBySize(63, s.end);
      }
      s.dynamic = selected.info && selected.info->dynamic_disk;
      break;
    }
    // A volume is addressed from its own sector 0 through its own path; a negative disk number in
    // its info becomes 0.
    case DriveItemKind::kVolume:
      s.volume = true;
      s.disk_number = std::max(selected.info->disk_number, 0);
      s.start = 0;
      s.end = RowNumber(rows, "2. End Sector : ");
      s.file_system = FileSystemFromLabel(DetailValue(rows, "3. Partition Type : "));
      s.dynamic = selected.info->dynamic_disk;
      s.volume_path = selected.info->device_path;
      break;
    case DriveItemKind::kTop:
    case DriveItemKind::kGroup:
      break;
  }
  return s;
}

// Any mode other than Basic or Deep counts as having nothing validated.
std::uint32_t ValidatedCount(const ReadGuard& guard, SearchMode mode) {
  if (mode == SearchMode::kBasic) return guard.BasicValidated();
  if (mode == SearchMode::kDeep) return guard.DeepValidated();
  return 0;
}

}  // namespace

Validation ValidatePartition(ValidationContext& context) {
  DriveListing& listing = context.listing;
  DriveTree& tree = listing.tree;
  PartitionParams& params = context.params;
  // Reset first, so a refusal further down leaves no values from an earlier validation.
  params = PartitionParams{};

  const std::optional<int> item = tree.selected;
  if (!item || !tree.Valid(*item) || tree.Item(*item).kind == DriveItemKind::kTop || tree.IsGroup(*item)) {
    context.ui.ShowMessage(kSelectDriveFirst);
    return Validation::kRefused;
  }
  // A whole disk is searched only after the person confirms it; declining refuses without a
  // message.
  if (tree.IsWholeDisk(*item) && !context.ui.AskWholeDisk()) return Validation::kRefused;

  // The search state is cleared only before the first validation in this mode, and only when the
  // caller supplied a way to clear it.
  if (ValidatedCount(context.guard, context.mode) == 0 && context.clear_search_state) context.clear_search_state();
  Selection selection = ReadSelection(listing, *item, context.mode);
  if (context.file_system_choice) {
    constexpr std::string_view kChoices[] = {"FAT16", "FAT32", "NTFS", "exFAT"};
    // The choice indexes kChoices: 0 FAT16, 1 FAT32, 2 NTFS, 3 exFAT; any other index is refused.
    if (*context.file_system_choice < 0 || *context.file_system_choice > 3) {
      context.ui.ShowMessage(kSelectFileSystemType);
      return Validation::kRefused;
    }
    selection.file_system = kChoices[*context.file_system_choice];
  }

  // A range that ends where it starts (or before, or past the disk's end) holds nothing to search.
  const std::uint64_t disk_total = listing.current_total_sectors;
  // The end is capped at the disk's size before comparing. For example, start 90, end 100 and a
  // disk of 80 sectors give min(100, 80) = 80 <= 90, so the selection is refused.
  if (std::min(selection.end, disk_total) <= selection.start) {
    context.ui.ShowMessage(kEndNotAfterStart);
    return Validation::kRefused;
  }
  params.DiskNumber = static_cast<std::uint16_t>(selection.disk_number);
  params.FileSystemName = selection.file_system;
  params.SearchMode = SearchModeLabel(context.mode);
  params.StartSector = selection.start;
  params.EndSector = std::min(selection.end, disk_total);
  // An unrecognised file system returns with the disk, name, mode and sectors set, but with no
  // range or read limit and with no device opened.
  if (!IsRecognisedFileSystem(selection.file_system)) return Validation::kUnrecognised;

  std::string path;
  if (selection.volume) {
    path = selection.volume_path;
  } else if (const auto known = listing.disk_paths.find(selection.disk_number); known != listing.disk_paths.end()) {
    path = known->second;
  }
  int open_error = 0;
  // An empty path or a failed open clears the params again. Advice is added to the message only
  // when the device map knows the path and has advice for that error.
  if (path.empty() || !context.devices.Open(path, &open_error)) {
    params = PartitionParams{};
    const auto entry = path.empty() ? std::nullopt : context.devices.Find(path);
    const std::string advice = entry ? NoAccessAdvice(*entry, open_error) : std::string();
    context.ui.ShowMessage(advice.empty() ? std::string(kDriveNotAvailable)
                                          : std::string(kDriveNotAvailable) + "\n\n" + advice);
    return Validation::kRefused;
  }
  context.current_device_path = path;
  // The dynamic-disk notice is placed in front of whatever notice the details already carry.
  if (selection.dynamic) tree.details_notice = std::string(kDynamicDiskNotice) + tree.details_notice;

  params.RangeStart = selection.start;
  params.RangeEnd = std::min(selection.end, disk_total);
  const bool own_range = selection.volume || selection.found;
  // A volume or a partition the lost-partition search added may be read only up to its range end.
  // Anything else may be read up to the larger of the disk's size and the range end. For example,
  // a disk of 1000 sectors with a range ending at 800 gives 1000 * 512 = 512000 bytes.
  params.ReadLimitBytes = (own_range ? params.RangeEnd : std::max(disk_total, params.RangeEnd)) * 512;
  params.ParamsFlag = 0;
  context.ui.ShowSearchRange(params.RangeStart, params.RangeEnd);
  context.ui.ShowText(UiText::kStatus, "Validating Partition ...");
  // The guard gets the limit and the count only here, after every check has passed.
  context.guard.SetReadLimitBytes(params.ReadLimitBytes);
  context.guard.CountValidatedPartition(context.mode);
  return Validation::kValidated;
}

}  // namespace pellora
