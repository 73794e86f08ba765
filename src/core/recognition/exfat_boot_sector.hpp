// The exFAT boot region: the main boot sector's fields, its checksum and the backup copy.
#pragma once

// Sector 11 of the region repeats the checksum of sectors 0..10; the backup region at sector 12
// stands in when the main one is damaged.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

namespace pellora {

// The fields of an exFAT main boot sector, as stored. Sector counts and offsets are in the volume's
// own sectors (2^bytes_per_sector_shift bytes), counted from the volume's first sector.
struct ExfatBootSector {
  std::uint64_t partition_offset = 0;  // where the formatter thought the volume began (not trusted)
  std::uint64_t volume_length = 0;     // sectors
  std::uint32_t fat_offset = 0;        // first sector of FAT 1
  std::uint32_t fat_length = 0;        // sectors per FAT
  std::uint32_t cluster_heap_offset = 0;
  std::uint32_t cluster_count = 0;
  std::uint32_t root_cluster = 0;  // FirstClusterOfRootDirectory
  std::uint32_t serial_number = 0;
  std::uint16_t volume_flags = 0;  // bit 0: the second FAT is the active one
  std::uint8_t bytes_per_sector_shift = 9;
  std::uint8_t sectors_per_cluster_shift = 0;
  std::uint8_t number_of_fats = 1;

  std::uint32_t BytesPerSector() const { return 1u << bytes_per_sector_shift; }
  // 512-byte sectors per volume sector: everything the engines address is in 512-byte sectors.
  std::uint32_t Scale() const { return 1u << (bytes_per_sector_shift - 9); }
  // The FAT that chains are read from: the second one only when there are two and the flags say so.
  std::uint32_t ActiveFat() const { return number_of_fats == 2 && (volume_flags & 1) != 0 ? 1 : 0; }

  bool operator==(const ExfatBootSector&) const = default;
};

// The main boot sector's fields when it is one: "EXFAT   " at 3, bytes 11..63 zero, 55 AA at 510,
// and fields that place a FAT and a cluster heap inside the volume (sector size 512..4096, cluster
// up to 32 MiB, one or two FATs, the FATs before the heap, the root directory a cluster of the
// heap). A cluster count larger than the volume holds is kept as stored: readers clip it.
std::optional<ExfatBootSector> ParseExfatBootSector(std::span<const std::byte> sector);

// The boot checksum over the first 11 sectors of a boot region (sector_bytes each), leaving out
// VolumeFlags and PercentInUse, which change without the checksum being rewritten.
std::uint32_t ExfatBootChecksum(std::span<const std::byte> region, std::size_t sector_bytes);

// Reads count 512-byte sectors at a sector counted from the volume's first sector into out; false
// when they cannot be read.
using ExfatRegionReader = std::function<bool(std::uint64_t sector, std::span<std::byte> out)>;

// The boot region a volume is read with.
struct ExfatBootRegion {
  ExfatBootSector boot;
  bool from_backup = false;  // the main boot sector was damaged and the backup at sector 12 is used
  bool checksum_ok = true;   // sector 11 of the copy used repeats the checksum of sectors 0..10

  // A line for the partition's details when the copy used is not the main boot sector with a
  // matching checksum; empty otherwise.
  std::string_view Note() const;
};

inline constexpr std::string_view kExfatBackupBootNote =
    "The main boot sector of this exFAT partition is damaged: its backup copy is used.";
inline constexpr std::string_view kExfatChecksumNote =
    "The boot checksum of this exFAT partition does not match: its boot sector is used as it is.";

// The main region when its boot sector parses and its checksum matches; else the backup region at
// sector 12 (of the main sector's size, or of any size 512..4096 when the main sector is gone) when
// its checksum matches; else, rather than give the volume up, the main boot sector with a checksum
// that does not match, or the backup's. Nothing when no copy parses.
std::optional<ExfatBootRegion> ReadExfatBootRegion(const ExfatRegionReader& read);

}  // namespace pellora
