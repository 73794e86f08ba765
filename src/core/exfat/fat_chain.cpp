// Walking exFAT cluster chains with loops and stray links caught.
#include "exfat/fat_chain.hpp"

#include <algorithm>
#include <unordered_set>

#include "common/byte_reader.hpp"

namespace pellora {

namespace {

constexpr std::uint32_t kEndOfChainMark = 0xFFFFFFFF;
constexpr std::uint32_t kBadClusterMark = 0xFFFFFFF7;
// Each FAT entry is 4 bytes, so a sector holds kSectorSize / 4 of them. With 512-byte sectors,
// cluster 300 lies in FAT sector 2 at entry 44.
constexpr std::uint64_t kEntriesPerSector = kSectorSize / 4;

}  // namespace

std::optional<std::uint32_t> FatReader::Entry(std::uint64_t cluster) {
  const ExfatGeometry& g = volume_.geometry;
  const std::uint64_t sector = cluster / kEntriesPerSector;
  // A cluster past the FAT gives nullopt, which FollowFatChain reports as kUnreadable.
  if (sector >= g.fat_sectors) return std::nullopt;
  if (sector < window_start_ || sector - window_start_ >= window_count_) {
    // Windows are aligned to kWindowSectors: sector 13 loads sectors 8 to 15, or fewer near the
    // FAT's end.
    const std::uint64_t start = sector - sector % kWindowSectors;
    const std::uint64_t count = std::min<std::uint64_t>(kWindowSectors, g.fat_sectors - start);
    // The window is marked empty before the read, so a failed read leaves no stale window for the
    // next call.
    window_start_ = UINT64_MAX;
    if (!volume_.ReadVolumeSectors(g.fat_start + start, std::span(window_).first(count * kSectorSize)))
      return std::nullopt;
    window_start_ = start;
    window_count_ = count;
  }
  // For sector 13 in a window starting at 8, the entry lies at 5 * kSectorSize plus 4 bytes per
  // entry within the sector.
  return Le32(window_, (sector - window_start_) * kSectorSize + (cluster % kEntriesPerSector) * 4);
}

ExfatChain FollowFatChain(FatReader& fat, const ExfatVolume& volume, std::uint32_t first, std::uint64_t max_clusters) {
  ExfatChain chain;
  if (!volume.InHeap(first)) {
    chain.end = ChainEnd::kOutOfHeap;
    return chain;
  }
  if (max_clusters == 0) {
    chain.end = ChainEnd::kLimit;
    return chain;
  }
  // Holds every cluster appended so far, so a link back to any of them, not only the previous one,
  // is caught as a loop.
  std::unordered_set<std::uint32_t> taken;
  std::uint32_t cluster = first;
  for (;;) {
    AppendCluster(chain.runs, cluster);
    taken.insert(cluster);
    // The limit is tested before the FAT is read, so a walk never reads links past max_clusters.
    if (++chain.clusters >= max_clusters) {
      chain.end = ChainEnd::kLimit;
      break;
    }
    if (volume.Cancelled()) {
      chain.end = ChainEnd::kCancelled;
      break;
    }
    const auto next = fat.Entry(cluster);
    if (!next) {
      chain.end = ChainEnd::kUnreadable;
    } else if (*next == kEndOfChainMark) {
      chain.end = ChainEnd::kEndOfChain;
    } else if (*next == 0) {
      chain.end = ChainEnd::kFree;
    } else if (*next == kBadClusterMark) {
      chain.end = ChainEnd::kBad;
    } else if (!volume.InHeap(*next)) {
      chain.end = ChainEnd::kOutOfHeap;
    } else if (taken.contains(*next)) {
      chain.end = ChainEnd::kLoop;
    } else {
      cluster = *next;
      // Only a valid, unseen link continues the walk; every other case falls through to the break.
      continue;
    }
    break;
  }
  return chain;
}

}  // namespace pellora
