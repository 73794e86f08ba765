// What every pellora-cli command runs with: the program, the terminal, the options, the drive names.
#include "cli_context.hpp"

#include <iostream>

#include "app/load_drives.hpp"
#include "app/modes.hpp"
#include "storage/drive_details.hpp"

namespace pellora::cli {

// The name goes through the device list's resolver; a name it cannot resolve ends the command with
// CliError at its default status, kExitFailed, not kExitUsage.
std::string CliContext::ResolveDrive(std::string_view name) const {
  if (auto path = app.devices.ResolveName(name)) return *path;
  throw CliError("No drive answers to the name \"" + std::string(name) +
                 "\". Name a drive as disk:N, vol:E or by the path of an image attached with --image or "
                 "--volume-image.");
}

void CliContext::PrintJson(const nlohmann::json& document) { std::cout << document.dump(2) << '\n'; }

// StartMode runs before LoadDrives so the listing is loaded for that mode; system drives are
// listed unless --no-system-drives was given.
DriveListing& CliContext::ListDrives(SearchMode mode) {
  StartMode(app, mode);
  return LoadDrives(app, mode, !options.no_system_drives);
}

// Searches app.drive_listing's tree, so it only finds drives that an earlier ListDrives loaded;
// SelectDrive keeps that order. The result is a tree item index: the drive's own, or its
// partition's when a number is given.
int CliContext::FindItem(std::string_view drive, std::optional<int> partition) {
  const std::string path = ResolveDrive(drive);
  const DriveTree& tree = app.drive_listing.tree;
  const auto item = tree.FindDrive(path);
  if (!item) throw CliError(path + " is not listed: only removable disks and volumes are offered for recovery.");
  if (!partition) return *item;
  // A partition number only makes sense under a disk item, so a volume with --partition is refused
  // before any lookup.
  if (tree.Item(*item).kind != DriveItemKind::kDisk)
    throw CliError("--partition needs a disk, and " + path + " is a volume.");
  const auto child = tree.FindPartition(*item, *partition);
  if (!child) throw CliError(path + " has no item \"Partition - " + std::to_string(*partition) + "\".");
  return *child;
}

// ListDrives must come first: FindItem reads the tree that it fills.
void CliContext::SelectDrive(std::string_view drive, std::optional<int> partition, SearchMode mode) {
  DriveListing& listing = ListDrives(mode);
  SelectDriveItem(listing, FindItem(drive, partition));
}

}  // namespace pellora::cli
