// The allocation bitmap of an exFAT volume: which clusters of the heap are in use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "exfat/entry_set.hpp"
#include "exfat/fat_chain.hpp"

namespace pellora {

class AllocationBitmap {
 public:
  // Nothing read: every cluster counts as in use, so that no deleted file is guessed over them.
  AllocationBitmap() = default;
  // Bit n of the bytes tells about cluster n + 2.
  explicit AllocationBitmap(std::vector<std::byte> bytes) : bytes_(std::move(bytes)) {}

  // A cluster the bitmap does not cover (it is shorter than the heap) counts as in use.
  bool Allocated(std::uint64_t cluster) const;
  bool Free(std::uint64_t cluster) const { return !Allocated(cluster); }
  // Clusters 2 .. 2 + Covered() - 1 are told about.
  std::uint64_t Covered() const { return std::uint64_t{bytes_.size()} * 8; }

 private:
  std::vector<std::byte> bytes_;
};

// The bitmap the root directory's entry names (the one of the active FAT when there are two), as
// long as the heap needs and the entry's DataLength gives: a shorter one covers fewer clusters, a
// longer one is cut to the heap. Empty (every cluster in use) when it cannot be read.
AllocationBitmap ReadAllocationBitmap(const ExfatVolume& volume, FatReader& fat, const ExfatBitmapEntry& entry);

}  // namespace pellora
