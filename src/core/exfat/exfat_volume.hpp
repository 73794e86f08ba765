// The exFAT volume the engine reads: where it lies on its device and where its FAT and heap lie.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stop_token>
#include <string>

#include "exfat/cluster_runs.hpp"
#include "recognition/exfat_boot_sector.hpp"
#include "recognition/partition_params.hpp"
#include "storage/sector_access.hpp"

namespace pellora {

// The places the engine needs, in 512-byte sectors counted from the volume's first sector (a
// volume of 4 KiB sectors is addressed like every other).
struct ExfatGeometry {
  std::uint64_t fat_start = 0;  // the FAT chains are read from (the active one)
  std::uint64_t fat_sectors = 0;
  std::uint64_t heap_start = 0;  // cluster 2
  std::uint32_t sectors_per_cluster = 0;
  std::uint32_t cluster_count = 0;  // as the boot sector states it; ExfatVolume clips it
  std::uint32_t root_cluster = 0;
  std::uint8_t active_fat = 0;  // 1: the second of two FATs (and its bitmap) is the one in use

  bool operator==(const ExfatGeometry&) const = default;
};

// From a boot sector (ParseExfatBootSector has checked it).
ExfatGeometry GeometryOf(const ExfatBootSector& boot);

struct ExfatVolume {
  SectorAccess* sectors = nullptr;
  std::string device_path;
  std::uint64_t start_sector = 0;  // absolute first sector of the volume
  std::uint64_t end_sector = 0;    // absolute; nothing at or past it is read as part of the volume
  ExfatGeometry geometry;
  std::stop_token cancel;  // ends a directory walk, a scan or a copy between reads

  bool Cancelled() const { return cancel.stop_requested(); }
  std::uint64_t ClusterBytes() const { return std::uint64_t{geometry.sectors_per_cluster} * kSectorSize; }
  // One past the last cluster that lies whole inside both the heap the boot sector states and the
  // volume's sectors: a cluster count larger than the volume is clipped here.
  std::uint64_t ClusterEnd() const;
  bool InHeap(std::uint64_t cluster) const { return cluster >= 2 && cluster < ClusterEnd(); }
  // The absolute sector where a cluster of the heap begins.
  std::uint64_t ClusterSector(std::uint64_t cluster) const {
    return start_sector + geometry.heap_start + (cluster - 2) * geometry.sectors_per_cluster;
  }
  // Whole 512-byte sectors at a sector counted from the volume's start, through the guarded read;
  // false when any lies past the volume or cannot be read.
  bool ReadVolumeSectors(std::uint64_t sector, std::span<std::byte> out) const;
  // count clusters of the heap from first on (out holds count * ClusterBytes()).
  bool ReadClusters(std::uint64_t first, std::uint64_t count, std::span<std::byte> out) const;
};

// The bytes at the start of a file or folder whose clusters are the runs, as many as out holds;
// false when the runs hold fewer or a read fails.
bool ReadRunBytes(const ExfatVolume& volume, std::span<const ExfatRun> runs, std::span<std::byte> out);

// The volume at start_sector..end_sector of the device behind path, when its boot region (main or
// backup) is an exFAT one; region, when given, receives the copy that was used.
std::optional<ExfatVolume> OpenExfatVolume(SectorAccess& sectors, const std::string& path, std::uint64_t start_sector,
                                           std::uint64_t end_sector, ExfatBootRegion* region = nullptr);

}  // namespace pellora
