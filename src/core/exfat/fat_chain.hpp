// Following a cluster chain through the exFAT FAT.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "exfat/cluster_runs.hpp"
#include "exfat/exfat_volume.hpp"

namespace pellora {

// Why a walk along the FAT ended.
enum class ChainEnd {
  kEndOfChain,  // the end-of-chain mark FFFFFFFF
  kLimit,       // the chain holds the clusters asked for; the FAT was not read further
  kFree,        // a link of 0: the FAT entry was cleared (deleted files on many systems)
  kBad,         // FFFFFFF7: a cluster marked bad
  kOutOfHeap,   // a link of 1, or past the heap's last cluster
  kLoop,        // a link back to a cluster the chain holds already
  kUnreadable,  // the FAT sector could not be read, or lies past the FAT
  kCancelled,
};

struct ExfatChain {
  std::vector<ExfatRun> runs;
  std::uint64_t clusters = 0;
  ChainEnd end = ChainEnd::kEndOfChain;
};

// Reads FAT entries, keeping the last few FAT sectors read: chains mostly run forward, and one
// reader serves a whole walk or scan. Not shared between threads.
class FatReader {
 public:
  explicit FatReader(const ExfatVolume& volume) : volume_(volume) {}
  // The FAT entry (the link) of a cluster; nullopt when it lies past the FAT or cannot be read.
  std::optional<std::uint32_t> Entry(std::uint64_t cluster);

 private:
  static constexpr std::size_t kWindowSectors = 8;
  const ExfatVolume& volume_;
  std::array<std::byte, kWindowSectors * 512> window_{};
  std::uint64_t window_start_ = UINT64_MAX;  // first FAT sector in the window
  std::uint64_t window_count_ = 0;
};

// The chain from first (which must lie in the heap, else the chain is empty and ends kOutOfHeap),
// at most max_clusters long. A damaged FAT ends the chain where it goes wrong; what came before
// stays.
ExfatChain FollowFatChain(FatReader& fat, const ExfatVolume& volume, std::uint32_t first, std::uint64_t max_clusters);

}  // namespace pellora
