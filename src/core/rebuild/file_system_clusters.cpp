/*
 * Reads the boot sector at the start of a searched range and, for exFAT, FAT32 or FAT16, turns it
 * into a cluster geometry (cluster size, byte offset of cluster 2, cluster count) and a
 * per-cluster flag for clusters the allocation marks as used. ReadFileSystemClusters picks exFAT
 * by the boot sector's signature and hands any other sector to the FAT path, which refuses it
 * unless the parsed boot sector holds together. Index n of the geometry and of live stands for
 * file-system cluster n + 2. An allocation that is too large or cannot be read leaves live empty.
 */
#include "rebuild/file_system_clusters.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "common/byte_reader.hpp"
#include "exfat/exfat_volume.hpp"
#include "exfat/file_system.hpp"
#include "fat/found_boot_sector.hpp"
#include "storage/boot_signature.hpp"
#include "storage/sector_access.hpp"

namespace pellora {

namespace {

// A FAT larger than this is not read for the live clusters (a disk of hundreds of gigabytes):
// every cluster then counts as free, as after a format.
constexpr std::uint64_t kMaxFatBytes = 64ull << 20;
// The FAT is read this many sectors at a time into one reused buffer.
constexpr std::uint32_t kFatReadSectors = 2048;

std::optional<FileSystemClusters> ExfatClusters(SectorAccess& sectors, const std::string& path,
                                                std::uint64_t start_sector, std::uint64_t end_sector) {
  auto volume = OpenExfatVolume(sectors, path, start_sector, end_sector);
  // Refuses a volume whose cluster size is zero or does not fit the 32-bit cluster_bytes field.
  if (!volume || volume->ClusterBytes() == 0 || volume->ClusterBytes() > UINT32_MAX) return std::nullopt;
  FileSystemClusters clusters;
  clusters.file_system = "exFAT";
  clusters.geometry.basis = ClusterGeometry::Basis::kFileSystem;
  clusters.geometry.cluster_bytes = static_cast<std::uint32_t>(volume->ClusterBytes());
  // Data clusters are numbered from 2, so origin is cluster 2's byte offset and the count leaves
  // out the two reserved numbers: a ClusterEnd of 1002 gives 1000 clusters.
  clusters.geometry.origin = volume->ClusterSector(2) * kSectorSize;
  clusters.geometry.count = volume->ClusterEnd() - 2;
  const ExfatFileSystem fs = OpenExfatFileSystem(*volume);
  // Without a readable bitmap live stays empty, and every cluster then counts as free.
  if (fs.BitmapRead()) {
    clusters.live.resize(clusters.geometry.count, false);
    for (std::uint64_t n = 0; n < clusters.geometry.count; ++n) clusters.live[n] = fs.bitmap.Allocated(n + 2);
  }
  return clusters;
}

std::optional<FileSystemClusters> FatClusters(SectorAccess& sectors, const std::string& path,
                                              std::uint64_t start_sector, std::uint64_t end_sector,
                                              std::span<const std::byte> boot_bytes) {
  const auto boot = ReadFoundBootSector(boot_bytes, start_sector);
  // Sectors per cluster must be a nonzero power of two: x & (x - 1) clears the lowest set bit, so
  // 8 & 7 is 0 while 6 & 5 is 4.
  if (!boot || boot->sectors_per_cluster == 0 || (boot->sectors_per_cluster & (boot->sectors_per_cluster - 1)) != 0)
    return std::nullopt;
  // The heap begins at cluster 2, two clusters past cluster0_start: with cluster0_start 1000 and 8
  // sectors per cluster, sector 1016.
  const std::uint64_t heap = boot->cluster0_start + 2ull * boot->sectors_per_cluster;
  const std::uint64_t end = std::min(end_sector, boot->end_sector);
  // The heap must begin inside the range and before the nearer of the range's end and the volume's
  // end.
  if (heap < start_sector || heap >= end) return std::nullopt;
  FileSystemClusters clusters;
  const bool fat32 = boot->file_system == FileSystemKind::kFat32;
  clusters.file_system = fat32 ? "FAT32" : "FAT16";
  clusters.geometry.basis = ClusterGeometry::Basis::kFileSystem;
  clusters.geometry.cluster_bytes = boot->sectors_per_cluster * kSectorSize;
  clusters.geometry.origin = heap * kSectorSize;
  // Only whole clusters count; a partial cluster at the end is dropped.
  clusters.geometry.count = (end - heap) / boot->sectors_per_cluster;

  // The FAT's entries for the clusters of the heap: any that is not 0 is held by something.
  const std::uint64_t entry_bytes = fat32 ? 4 : 2;
  // Entries 0 and 1 are reserved, so count + 2 entries cover the heap, but never more than one FAT
  // holds: with 1000 clusters and a FAT of 1024 entries, 1002.
  const std::uint64_t wanted = std::min<std::uint64_t>(
      clusters.geometry.count + 2, std::uint64_t{boot->sectors_per_fat} * kSectorSize / entry_bytes);
  // With no entries past the reserved ones, or a FAT larger than kMaxFatBytes, the geometry is
  // returned with live empty.
  if (wanted <= 2 || wanted * entry_bytes > kMaxFatBytes) return clusters;
  std::vector<bool> live(clusters.geometry.count, false);
  std::vector<std::byte> buffer(std::size_t{kFatReadSectors} * kSectorSize);
  const std::uint64_t fat_sectors = (wanted * entry_bytes + kSectorSize - 1) / kSectorSize;
  for (std::uint64_t done = 0; done < fat_sectors; done += kFatReadSectors) {
    const auto count = static_cast<std::uint32_t>(std::min<std::uint64_t>(kFatReadSectors, fat_sectors - done));
    const std::span<std::byte> part(buffer.data(), std::size_t{count} * kSectorSize);
    // A failed read returns before live is moved in, so the flags gathered so far are dropped.
    if (!sectors.ReadSectors(count, path, boot->first_fat + done, part)) return clusters;  // nothing counts as live
    const std::uint64_t first_entry = done * kSectorSize / entry_bytes;
    for (std::uint64_t i = 0; i < part.size() / entry_bytes; ++i) {
      const std::uint64_t entry = first_entry + i;
      // Skips the reserved entries and any entries past `wanted` that the last sector holds.
      if (entry < 2 || entry >= wanted) continue;
      const std::uint32_t link =
          fat32 ? (Le32(part, i * 4) & 0x0FFFFFFF) : static_cast<std::uint32_t>(Le16(part, i * 2));
      live[entry - 2] = link != 0;
    }
  }
  clusters.live = std::move(live);
  return clusters;
}

}  // namespace

std::optional<FileSystemClusters> ReadFileSystemClusters(SectorAccess& sectors, const std::string& device_path,
                                                         std::uint64_t start_sector, std::uint64_t end_sector) {
  std::array<std::byte, kSectorSize> boot{};
  // An empty range or an unreadable first sector gives nothing.
  if (end_sector <= start_sector || !sectors.ReadSectors(1, device_path, start_sector, boot)) return std::nullopt;
  std::optional<FileSystemClusters> found;
  if (IsExfatBootSector(boot)) {
    found = ExfatClusters(sectors, device_path, start_sector, end_sector);
  } else {
    found = FatClusters(sectors, device_path, start_sector, end_sector, boot);
  }
  // A volume with no whole cluster inside the range counts as none.
  if (!found || found->geometry.count == 0) return std::nullopt;
  return found;
}

}  // namespace pellora
