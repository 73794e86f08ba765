/*
 * Derives what the tree shows about disks and file systems: a model from vendor and product text,
 * the facts of an attached disk image, and the name a file system is known by.
 */
#include "storage/drive_facts.hpp"

#include "common/text.hpp"
#include "storage/bus_type.hpp"

namespace pellora {

std::string DiskFacts::Model() const {
  const std::string_view vendor_text = Trim(vendor);
  const std::string_view product_text = Trim(product);
  // Either part may be blank after trimming; the other is then used alone, and two blanks give an
  // empty model.
  if (vendor_text.empty()) return std::string(product_text);
  if (product_text.empty()) return std::string(vendor_text);
  return std::string(vendor_text) + " " + std::string(product_text);
}

DiskFacts ImageDiskFacts(int disk_number, std::string device_path, const std::filesystem::path& file,
                         std::uint64_t size_bytes) {
  DiskFacts facts;
  facts.disk_number = disk_number;
  facts.device_path = std::move(device_path);
  facts.system_name = file.string();
  facts.media_type = kRemovableMedia;
  facts.bus_type = static_cast<int>(BusType::kFileBackedVirtual);
  facts.tracks_per_cylinder = 255;
  facts.sectors_per_track = 63;
  facts.total_sectors = size_bytes / 512;
  // Cylinders round down: a 1000000000-byte image has 1953125 sectors and 121 cylinders of 16065,
  // so the tail is counted only in total_sectors.
  facts.cylinders = facts.total_sectors / (255 * 63);
  facts.product = "Disk image " + file.filename().string();
  facts.image_name = file.filename().string();
  return facts;
}

std::string FileSystemDisplayName(std::string_view type, std::string_view version) {
  if (type.empty()) return "Unknown";
  if (type == "vfat" || type == "msdos") {
    // Only FAT12, FAT16 and FAT32 versions are shown as given; any other version under vfat or
    // msdos shows as plain "FAT".
    if (version == "FAT12" || version == "FAT16" || version == "FAT32") return std::string(version);
    return "FAT";
  }
  if (type == "ntfs") return "NTFS";
  if (type == "exfat") return "exFAT";
  // Any other type is shown in upper case, so "ext4" becomes "EXT4".
  return ToUpperAscii(type);
}

}  // namespace pellora
