// Where a file's or a folder's data lies: the runs of clusters its entry set leads to.
#pragma once

#include <cstdint>
#include <vector>

#include "exfat/allocation_bitmap.hpp"
#include "exfat/cluster_runs.hpp"
#include "exfat/entry_set.hpp"
#include "exfat/fat_chain.hpp"

namespace pellora {

// The rule that placed the clusters.
enum class ExtentRule {
  kNoData,        // DataLength 0 (or no allocation): nothing to read
  kContiguous,    // NoFatChain, or a deleted file whose first cluster is in use again
  kFatChain,      // the chain in the FAT
  kFreeClusters,  // a deleted file without a usable chain: the clusters the bitmap marks free, in
                  // order from its first cluster on, passing over those in use
  kUnplaced,      // the first cluster is 0, 1 or past the heap: the data cannot be found
};

struct ExfatExtents {
  ExtentRule rule = ExtentRule::kNoData;
  std::vector<ExfatRun> runs;
  std::uint64_t needed = 0;  // what the length asks for
  // Of a deleted file's clusters, how many the bitmap gives to something else now: their content
  // may have been written over.
  std::uint64_t reused_clusters = 0;

  // The clusters in the runs.
  std::uint64_t Clusters() const { return RunClusters(runs); }
  // The runs hold every cluster the length needs.
  bool Complete() const { return Clusters() == needed; }
  bool operator==(const ExfatExtents&) const = default;
};

// The clusters of an entry set's data (DataLength bytes; a folder's no more than the 256 MiB a
// directory may hold):
// - in use: NoFatChain, DataLength's clusters from the first on; else the FAT chain, cut at what
//   DataLength needs;
// - deleted: NoFatChain as in use; else the FAT chain when it is still whole (it ends where the
//   length does, and none of its clusters is in use again); else, when the first cluster is free,
//   the free clusters from it on; else the contiguous clusters from the first one.
// Runs never leave the heap: a length past the volume leaves the extents incomplete.
ExfatExtents ResolveExtents(const ExfatVolume& volume, FatReader& fat, const AllocationBitmap& bitmap,
                            const ExfatEntrySet& set);

// The clusters of what the root directory names without a stream extension (the root directory
// itself, the bitmap, the up-case table): the FAT chain, at most max_clusters long; where the chain
// ends before byte_length is covered (when given), the clusters from the first on instead.
ExfatExtents ChainExtents(const ExfatVolume& volume, FatReader& fat, std::uint32_t first, std::uint64_t max_clusters,
                          std::uint64_t byte_length = 0);

// The largest directory exFAT allows.
inline constexpr std::uint64_t kExfatMaxDirectoryBytes = 256ull << 20;

}  // namespace pellora
