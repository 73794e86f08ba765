// Places and reads of an exFAT volume.
#include "exfat/exfat_volume.hpp"

#include <algorithm>
#include <vector>

namespace pellora {

ExfatGeometry GeometryOf(const ExfatBootSector& boot) {
  const std::uint64_t scale = boot.Scale();
  ExfatGeometry g;
  // With the second FAT active, the FAT start moves one fat_length past the first; scale turns the
  // boot sector's counts into the 512-byte sectors of ExfatGeometry.
  g.fat_start = (std::uint64_t{boot.fat_offset} + std::uint64_t{boot.ActiveFat()} * boot.fat_length) * scale;
  g.fat_sectors = std::uint64_t{boot.fat_length} * scale;
  g.heap_start = std::uint64_t{boot.cluster_heap_offset} * scale;
  // Example: a scale of 8 and a shift of 3 give 64 sectors, a 32 KiB cluster.
  g.sectors_per_cluster = static_cast<std::uint32_t>(scale << boot.sectors_per_cluster_shift);
  g.cluster_count = boot.cluster_count;
  g.root_cluster = boot.root_cluster;
  g.active_fat = static_cast<std::uint8_t>(boot.ActiveFat());
  // The heap ends with the volume, whatever the cluster count says.
  const std::uint64_t volume_sectors = boot.volume_length * scale;
  // Example: 1000 volume sectors, the heap at 200 and 8 sectors per cluster leave room for 100
  // clusters, whatever larger count the boot sector states.
  const std::uint64_t fit = (volume_sectors - g.heap_start) / g.sectors_per_cluster;
  g.cluster_count = static_cast<std::uint32_t>(std::min<std::uint64_t>(g.cluster_count, fit));
  return g;
}

std::uint64_t ExfatVolume::ClusterEnd() const {
  // With no cluster size, 2 means no cluster lies in the heap, so InHeap fails for every cluster.
  if (geometry.sectors_per_cluster == 0) return 2;
  const std::uint64_t heap = start_sector + geometry.heap_start;
  const std::uint64_t fit = end_sector > heap ? (end_sector - heap) / geometry.sectors_per_cluster : 0;
  // Cluster numbers start at 2, so the end is 2 plus the count that fits.
  return 2 + std::min<std::uint64_t>(geometry.cluster_count, fit);
}

bool ExfatVolume::ReadVolumeSectors(std::uint64_t sector, std::span<std::byte> out) const {
  const std::uint64_t count = out.size() / kSectorSize;
  // The device read takes a 32-bit count; bytes of out past its last whole sector are not read.
  if (sectors == nullptr || count == 0 || count > UINT32_MAX) return false;
  const std::uint64_t volume_sectors = end_sector > start_sector ? end_sector - start_sector : 0;
  // Comparing count with the sectors left, not sector + count with the end, keeps a huge sector
  // from wrapping around.
  if (sector > volume_sectors || count > volume_sectors - sector) return false;
  return static_cast<bool>(
      sectors->ReadSectors(static_cast<std::uint32_t>(count), device_path, start_sector + sector, out));
}

bool ExfatVolume::ReadClusters(std::uint64_t first, std::uint64_t count, std::span<std::byte> out) const {
  // InHeap makes first < ClusterEnd(), so the subtraction cannot wrap.
  if (count == 0 || !InHeap(first) || count > ClusterEnd() - first) return false;
  if (out.size() < count * ClusterBytes()) return false;
  // ClusterSector is absolute; the guarded read wants a sector counted from the volume's start.
  return ReadVolumeSectors(ClusterSector(first) - start_sector, out.first(count * ClusterBytes()));
}

bool ReadRunBytes(const ExfatVolume& volume, std::span<const ExfatRun> runs, std::span<std::byte> out) {
  const std::uint64_t cluster_bytes = volume.ClusterBytes();
  // With no cluster size, only an empty request can succeed.
  if (cluster_bytes == 0) return out.empty();
  std::vector<std::byte> tail;  // the last, partly wanted cluster of a run
  std::size_t done = 0;
  for (const ExfatRun& run : runs) {
    if (done == out.size()) break;
    const std::uint64_t left = out.size() - done;
    // Example: 4096-byte clusters, 10000 bytes wanted, a run of 5: two whole clusters (8192
    // bytes), then one cluster read into tail, 1808 bytes of it copied.
    const std::uint64_t whole = std::min<std::uint64_t>(run.count, left / cluster_bytes);
    if (whole > 0) {
      if (!volume.ReadClusters(run.first, whole, out.subspan(done, whole * cluster_bytes))) return false;
      done += whole * cluster_bytes;
    }
    if (whole < run.count && done < out.size()) {
      tail.resize(cluster_bytes);
      if (!volume.ReadClusters(std::uint64_t{run.first} + whole, 1, tail)) return false;
      const std::size_t take = out.size() - done;
      std::copy_n(tail.begin(), take, out.begin() + static_cast<std::ptrdiff_t>(done));
      done += take;
    }
  }
  // Runs that hold fewer bytes than out end the loop short of out.size(), and the result is false.
  return done == out.size();
}

std::optional<ExfatVolume> OpenExfatVolume(SectorAccess& sectors, const std::string& path, std::uint64_t start_sector,
                                           std::uint64_t end_sector, ExfatBootRegion* region) {
  ExfatVolume volume;
  volume.sectors = &sectors;
  volume.device_path = path;
  volume.start_sector = start_sector;
  volume.end_sector = end_sector;
  // The boot region is read through the volume's guarded read, so start_sector and end_sector must
  // be set first.
  const auto found = ReadExfatBootRegion(
      [&](std::uint64_t sector, std::span<std::byte> out) { return volume.ReadVolumeSectors(sector, out); });
  if (!found) return std::nullopt;
  volume.geometry = GeometryOf(found->boot);
  if (region != nullptr) *region = *found;
  return volume;
}

}  // namespace pellora
