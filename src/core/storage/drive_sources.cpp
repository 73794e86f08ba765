/*
 * Gathers the disk and volume facts the drive listing works from, merging what the system reports
 * with the entries of the device map. System disks are kept when they are not removable or when
 * the map knows their path; map disks that are not block devices become image disk facts. Map
 * volumes take the system's facts for block devices, or are probed from their image. Both lists
 * are sorted, so listing order follows disk number and device path.
 */
#include "storage/drive_sources.hpp"

#include <algorithm>

#include "storage/boot_signature.hpp"
#include "storage/device_map.hpp"
#include "storage/device_path.hpp"
#include "storage/file_system_probe.hpp"
#include "storage/system_drives.hpp"

namespace pellora {

namespace {

std::uint64_t SizeOf(const DeviceMap& devices, const DeviceEntry& entry) {
  int error = 0;
  const auto source = devices.Open(entry.path, &error);
  // A medium that fails to open counts as 0 bytes, which the listing shows as an unknown size.
  return source ? source->SizeBytes() : 0;
}

VolumeFacts ImageVolumeFacts(const DeviceMap& devices, const DeviceEntry& entry) {
  VolumeFacts volume;
  volume.device_path = entry.path;
  volume.system_name = entry.file.string();
  volume.image_name = entry.file.filename().string();
  volume.total_bytes = SizeOf(devices, entry);
  volume.sector_count = volume.total_bytes / 512;
  // A source held in memory has no file to probe, so it keeps the default name and only the backup
  // check below can name it.
  if (!entry.file.empty()) {
    const FileSystemFacts facts = ProbeFileSystem(entry.file);
    volume.file_system = FileSystemDisplayName(facts.type, facts.version);
    volume.label = facts.label;
    volume.serial = facts.uuid;
  }
  // An exFAT volume whose main boot sector is damaged is still known by its backup.
  if (volume.file_system.empty() || volume.file_system == "Unknown") {
    int error = 0;
    if (const auto source = devices.Open(entry.path, &error)) {
      std::vector<std::byte> sector(512);
      // The sector at kExfatBackupBootSector counts only after a full 512-byte read that
      // IsExfatBootSector accepts.
      const ReadOutcome read = source->ReadAt(kExfatBackupBootSector * 512, sector);
      if (read.ok && read.bytes == sector.size() && IsExfatBootSector(sector)) volume.file_system = "exFAT";
    }
  }
  return volume;
}

}  // namespace

DriveSources CollectDriveSources(const DeviceMap& devices, const SystemDrives* system) {
  DriveSources sources;
  if (system != nullptr) {
    for (const DiskFacts& disk : system->Disks())
      if (!SystemDrives::Removable(disk) || devices.Find(disk.device_path)) sources.disks.push_back(disk);
  }
  for (const DeviceEntry& entry : devices.Entries()) {
    if (entry.kind == DeviceKind::kDisk) {
      if (entry.origin == DeviceOrigin::kBlockDevice) continue;  // from the probe above
      const auto number = ParsePhysicalDrivePath(entry.path);
      if (!number) continue;
      DiskFacts facts =
          ImageDiskFacts(*number, entry.path, entry.file.empty() ? std::filesystem::path(entry.path) : entry.file,
                         SizeOf(devices, entry));
      if (entry.file.empty()) facts.image_name.clear();  // a medium held in memory has no file name
      sources.disks.push_back(std::move(facts));
    } else if (entry.origin == DeviceOrigin::kBlockDevice) {
      // Without system facts, block-device volumes in the map have nothing to describe them and
      // are dropped.
      if (system == nullptr) continue;
      for (const VolumeFacts& volume : system->Volumes())
        if (volume.device_path == entry.path) sources.volumes.push_back(volume);
    } else {
      sources.volumes.push_back(ImageVolumeFacts(devices, entry));
    }
  }
  std::sort(sources.disks.begin(), sources.disks.end(),
            [](const DiskFacts& a, const DiskFacts& b) { return a.disk_number < b.disk_number; });
  std::sort(sources.volumes.begin(), sources.volumes.end(),
            [](const VolumeFacts& a, const VolumeFacts& b) { return a.device_path < b.device_path; });
  return sources;
}

}  // namespace pellora
