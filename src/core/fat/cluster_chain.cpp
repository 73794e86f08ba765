/*
 * Follows FAT16 and FAT32 cluster chains through a FAT read one cached sector at a time.
 * WalkClusterChain asks FatEntryReader for each next link until a link is out of range, the FAT
 * cannot be read, a cluster repeats, the length limit is hit, or the volume is cancelled.
 */
#include "fat/cluster_chain.hpp"

#include <unordered_set>

#include "common/byte_reader.hpp"

namespace pellora {

FatEntryReader::FatEntryReader(const FatVolume& volume, std::uint32_t fat_start)
    : volume_(volume), fat_start_(fat_start != 0 ? fat_start : volume.params.firstFAT) {}

std::optional<std::uint32_t> FatEntryReader::Entry(std::uint32_t cluster) {
  const bool fat32 = volume_.Fat32();
  // The entry counts fit 512-byte sectors. On FAT32, cluster 300 gives index 2 and slot 44, so its
  // entry is at byte 176.
  const std::uint32_t entries_per_sector = fat32 ? 128 : 256;
  const std::uint32_t index = cluster / entries_per_sector;
  const std::uint32_t slot = cluster % entries_per_sector;
  // An index at or past the FAT's size would read FAT 2 (or beyond) as if it were FAT 1.
  if (fat_start_ == 0 || index >= volume_.params.FatSectors) return std::nullopt;
  const std::uint64_t sector = std::uint64_t{fat_start_} + index;
  if (sector != loaded_) {
    if (!volume_.ReadSector(sector, sector_)) return std::nullopt;
    loaded_ = sector;
  }
  return fat32 ? Le32(sector_, slot * 4u) : Le16(sector_, slot * 2u);
}

std::vector<std::uint32_t> BuildClusterChain(const FatVolume& volume, std::uint32_t first_cluster,
                                             const ChainOptions& options) {
  return WalkClusterChain(volume, first_cluster, options).clusters;
}

ChainWalk WalkClusterChain(const FatVolume& volume, std::uint32_t first_cluster, const ChainOptions& options) {
  ChainWalk walk;
  std::vector<std::uint32_t>& chain = walk.clusters;
  // Any other FAT type gives an empty chain.
  if (!volume.Fat16() && !volume.Fat32()) return walk;
  chain.push_back(first_cluster);
  const std::uint32_t last_link = volume.Fat32() ? 0x0FFFFFFE : 0xFFFE;
  std::unordered_set<std::uint32_t> seen{first_cluster};
  FatEntryReader fat(volume, options.fat_start);
  std::uint32_t cluster = first_cluster;
  while (!volume.Cancelled() && chain.size() < options.max_length) {
    const std::optional<std::uint32_t> next = fat.Entry(cluster);
    // A link of 0, 1 or above last_link ends the chain. A FAT32 entry with its top bits set
    // exceeds last_link.
    if (!next || *next < 2 || *next > last_link) break;
    if (!seen.insert(*next).second) {
      walk.looped = true;
      break;
    }
    chain.push_back(*next);
    cluster = *next;
  }
  return walk;
}

}  // namespace pellora
