/*
 * Fills the "Physical Drives" and "Logical Drives" groups of a mode window's drive tree from
 * collected disk and volume facts. Each listing pass first removes its group's children and clears
 * the tables it owns, then adds one item per offered drive, carrying a DriveInfo for the details
 * pane. Physical disks also get a geometry record, a device path entry and one child item per
 * partition read from their table. RefreshDrives chooses which pass to run and rebuilds the
 * logical group after a full relist only when it was shown.
 */
#include "storage/drive_listing.hpp"

#include "common/guard.hpp"
#include "common/text.hpp"
#include "storage/bus_type.hpp"
#include "storage/device_path.hpp"
#include "storage/partition_table.hpp"
#include "storage/sector_access.hpp"
#include "storage/size_text.hpp"

namespace pellora {

namespace {

constexpr std::string_view kUnknownSize = "Unknown Size ";

// Zero bytes means the size could not be learned, so the text reads "Unknown Size " instead of a
// zero size.
std::string SizeOrUnknown(std::uint64_t bytes) { return bytes == 0 ? std::string(kUnknownSize) : SizeText(bytes); }

DriveInfo DiskInfo(const DiskFacts& facts, std::string_view media_type, const std::string& search_mode) {
  DriveInfo info;
  info.category = kPhysicalDrives;
  info.search_mode = search_mode;
  info.device_path = facts.device_path;
  info.total_sectors = facts.total_sectors;
  // Bytes and MiB assume 512-byte sectors whatever bytes_per_sector says: 31116288 sectors give
  // 15931539456 bytes and 15193 MiB.
  info.total_bytes = facts.total_sectors * 512;
  info.size_mib = info.total_bytes >> 20;
  info.size_text = SizeOrUnknown(info.total_bytes);
  // Free space is never known for a whole disk.
  info.free_space_text = std::string(kUnknownSize);
  info.disk_number = facts.disk_number;
  info.model = facts.Model();
  info.media_type = media_type;
  info.interface_type = BusTypeName(facts.bus_type);
  info.cylinders = facts.cylinders;
  info.heads = facts.tracks_per_cylinder;
  info.bytes_per_sector = facts.bytes_per_sector;
  info.sectors_per_track = facts.sectors_per_track;
  info.firmware_revision = facts.revision;
  info.disk_serial_number = facts.serial;
  info.system_name = facts.system_name;
  return info;
}

}  // namespace

const smpparam* DriveListing::Geometry(int disk_item) const {
  // A linear search by tree item; nullptr when the item is not a listed disk.
  for (const smpparam& disk : disks)
    if (disk.item == disk_item) return &disk;
  return nullptr;
}

std::string WithImageName(std::string label, std::string_view image_name) {
  if (!image_name.empty()) label += " - " + std::string(image_name);
  return label;
}

std::string DiskItemLabel(int disk_number, std::string_view media_type, std::string_view size_text,
                          std::string_view image_name) {
  // The size text is trimmed, so the trailing space of "Unknown Size " does not reach the label.
  return WithImageName("Disk" + std::to_string(disk_number) + " ( " + std::string(media_type) + " - " +
                           std::string(Trim(size_text)) + " )",
                       image_name);
}

void ListPhysicalDisks(DriveListing& listing, const std::vector<DiskFacts>& disks, SectorAccess& sectors,
                       ErrorReporter& reporter) {
  DriveTree& tree = listing.tree;
  const int group = tree.EnsureGroup(kPhysicalDrives);
  // Relisting starts from an empty group and empty tables, so a disk no longer present leaves no
  // item, geometry, path or partitions behind.
  for (int child : tree.Children(group)) tree.Remove(child);
  listing.partitions.clear();
  listing.disks.clear();
  listing.disk_paths.clear();
  listing.first_partition_item = -1;
  // An empty list is noted in the diagnostics, and the group stays shown with no disks.
  if (disks.empty()) listing.diagnostics += "Error: Can not Query Hard Disk Drives.\r\n";

  for (const DiskFacts& facts : disks) {
    // Each disk's work runs inside reporter.Guarded with its own labels; a return inside the
    // lambda leaves only that disk.
    reporter.Guarded("List info of all connected disk", "LD", "1E_A", [&] {
      listing.diagnostics += "--- Disk No. " + std::to_string(facts.disk_number + 1) + " ---\r\n";
      std::string media_type = MediaTypeText(facts.media_type, facts.bus_type);
      // Every removable media text other than the generic one is folded into "Removable Media"
      // before the filter below.
      if (media_type.find("Removable media other than") != std::string::npos) media_type = "Removable Media";
      if (media_type.find("Removable") == std::string::npos) return;  // queried, never offered

      DriveInfo info = DiskInfo(facts, media_type, listing.search_mode);
      info.tree_label = DiskItemLabel(facts.disk_number, media_type, info.size_text, facts.image_name);
      info.dynamic_disk = IsDynamicDisk(sectors, facts.device_path);
      const int item = tree.Add(group, DriveItemKind::kDisk, info.tree_label);
      tree.Item(item).info = std::move(info);
      tree.Item(item).disk_number = facts.disk_number;
      tree.Item(item).expanded = true;
      // The path table is rebuilt from the disk number with PhysicalDrivePath rather than copied
      // from facts.device_path.
      listing.disk_paths[facts.disk_number] = PhysicalDrivePath(facts.disk_number);
      // A cylinder count above UINT32_MAX is clamped to fit the 32-bit field; total_sectors stays
      // exact for ranges.
      listing.disks.push_back(
          {.cylinders = static_cast<std::uint32_t>(std::min<std::uint64_t>(facts.cylinders, UINT32_MAX)),
           .tracks_per_cylinder = facts.tracks_per_cylinder,
           .sectors_per_track = facts.sectors_per_track,
           .device_path = facts.device_path,
           .item = item,
           .total_sectors = facts.total_sectors});

      DiskPartitionList& list = listing.PartitionsOf(facts.disk_number);
      // ReadPartitionTable fills this disk's list and calls back for each partition it adds, which
      // becomes a child of the disk item; the callback hands the new item back.
      ReadPartitionTable(sectors, reporter, facts.device_path, facts.total_sectors, list,
                         [&](const DiskPartition& partition) {
                           const int child = tree.Add(item, DriveItemKind::kPartition, PartitionItemLabel(partition));
                           tree.Item(child).disk_number = facts.disk_number;
                           tree.Item(child).partition_index = partition.index;
                           // Index 0 is a disk's first partition, so after the loop this holds the
                           // first partition of the last listed disk that had any.
                           if (partition.index == 0) listing.first_partition_item = child;
                           return child;
                         });
    });
  }
}

void ListLogicalDrives(DriveListing& listing, const std::vector<VolumeFacts>& volumes, SectorAccess& sectors,
                       char excluded_letter) {
  DriveTree& tree = listing.tree;
  const int group = tree.EnsureGroup(kLogicalDrives);
  for (int child : tree.Children(group)) tree.Remove(child);
  listing.volume_list.clear();
  for (const VolumeFacts& volume : volumes) {
    const auto letter = ParseVolumePath(volume.device_path);
    // Paths that do not parse as volume paths are skipped, as is the excluded letter; 0 excludes
    // nothing.
    if (!letter || (excluded_letter != 0 && *letter == excluded_letter)) continue;
    DriveInfo info;
    info.category = kLogicalDrives;
    info.search_mode = listing.search_mode;
    info.device_path = volume.device_path;
    info.total_bytes = volume.total_bytes;
    // Shifting by 9 divides by 512, so sectors assume 512 bytes.
    info.total_sectors = volume.total_bytes >> 9;
    info.size_mib = volume.total_bytes >> 20;
    info.file_system = volume.file_system.empty() ? "Unknown" : volume.file_system;
    info.volume_label = volume.label;
    info.serial_number = volume.serial;
    info.size_text = SizeOrUnknown(volume.total_bytes);
    info.free_space_text = volume.free_bytes ? SizeText(*volume.free_bytes) : std::string(kUnknownSize);
    info.system_name = volume.system_name;
    // Volume extents: where the volume lies on its disk, and whether that disk is dynamic.
    info.disk_number = volume.disk_number;
    info.first_sector = volume.first_sector;
    // last_sector is one past the volume: first sector 2048 with 1000 sectors gives 3048.
    info.last_sector = volume.first_sector + volume.sector_count;
    listing.diagnostics += "DBR start sector: " + std::to_string(info.first_sector) +
                           "\r\nDBR End sector: " + std::to_string(info.last_sector) + "\r\n";
    // A volume image carries -1 and skips the dynamic-disk check.
    if (volume.disk_number >= 0) info.dynamic_disk = IsDynamicDisk(sectors, PhysicalDrivePath(volume.disk_number));

    // Each entry joins the device path and the total sector count with "|".
    listing.volume_list.push_back(volume.device_path + "|" + std::to_string(info.total_sectors));
    info.tree_label = WithImageName(
        std::string(1, *letter) + ":\\ (" + info.size_text + " - " + info.volume_label + " - " + info.file_system + ")",
        volume.image_name);
    const int item = tree.Add(group, DriveItemKind::kVolume, info.tree_label);
    tree.Item(item).disk_number = volume.disk_number;
    tree.Item(item).info = std::move(info);
  }
}

void RefreshDrives(DriveListing& listing, int kind, bool logical_drives_ticked, const DriveSources& sources,
                   SectorAccess& sectors, ErrorReporter& reporter) {
  if (kind == 0) {
    // A full relist clears the whole tree, so whether "Logical Drives" was shown must be read
    // before the clear to rebuild it afterwards.
    const bool logical_shown = listing.tree.FindGroup(kLogicalDrives).has_value();
    listing.tree.Clear();
    ListPhysicalDisks(listing, sources.disks, sectors, reporter);
    if (logical_shown) ListLogicalDrives(listing, sources.volumes, sectors);
  } else if (kind == 2 && logical_drives_ticked) {
    ListLogicalDrives(listing, sources.volumes, sectors);
  }
}

}  // namespace pellora
