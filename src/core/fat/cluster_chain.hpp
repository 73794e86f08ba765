#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "fat/fat_volume.hpp"

namespace pellora {

// The entries of one FAT, read a sector at a time; the sector read last is kept, so walking
// clusters in order reads each FAT sector once.
class FatEntryReader {
 public:
  // fat_start: first sector of the FAT to read; 0: FAT 1.
  explicit FatEntryReader(const FatVolume& volume, std::uint32_t fat_start = 0);
  // The entry of a cluster as stored (FAT32's top four bits included); nullopt beyond the FAT or
  // when its sector cannot be read.
  std::optional<std::uint32_t> Entry(std::uint32_t cluster);

 private:
  const FatVolume& volume_;
  std::uint32_t fat_start_ = 0;
  std::array<std::byte, kSectorSize> sector_{};
  std::uint64_t loaded_ = UINT64_MAX;  // FAT sector held in sector_
};

// The clusters of a file or folder, first cluster first, followed through FAT 1. The first cluster
// is always taken; deleted files and lost folders, whose FAT entries are cleared, give one cluster.
// FAT16 goes on while the next entry lies in 2..0xFFFE, FAT32 while it lies in 2..0x0FFFFFFE. The
// walk ends on a cluster it has already taken, so a damaged FAT that loops cannot hang it.
struct ChainOptions {
  std::uint32_t fat_start = 0;        // first sector of the FAT to follow; 0: FAT 1
  std::size_t max_length = SIZE_MAX;  // stop once the chain holds this many clusters
};
std::vector<std::uint32_t> BuildClusterChain(const FatVolume& volume, std::uint32_t first_cluster,
                                             const ChainOptions& options = {});
// The same walk, telling whether it ended on a cluster it had taken already: a damaged FAT, not
// the cleared chain of a deleted file.
struct ChainWalk {
  std::vector<std::uint32_t> clusters;
  bool looped = false;
};
ChainWalk WalkClusterChain(const FatVolume& volume, std::uint32_t first_cluster, const ChainOptions& options = {});

}  // namespace pellora
