// Indexes over found entry sets, and the test of a geometry against them.
#include "exfat/found_evidence.hpp"

#include <algorithm>

namespace pellora {

ExfatEvidence::ExfatEvidence(const ExfatFinds& finds) : finds_(finds) {
  // UINT64_MAX marks that no set came before.
  std::uint64_t previous_sector = UINT64_MAX;  // the sector of the set before
  for (std::size_t i = 0; i < finds.sets.size(); ++i) {
    const FoundExfatSet& found = finds.sets[i];
    const ExfatEntrySet& set = found.set;
    // A pointer is a folder whose entry names data in some heap: a length above 0 and a cluster of
    // 2 or more.
    if (set.Directory() && set.AllocationPossible() && set.data_length > 0 && set.first_cluster >= 2)
      pointers_.push_back(i);
    const std::uint64_t sector = found.Sector();
    // Only a set at byte 0 of a sector can begin a cluster. The vectors stay sorted when
    // finds.sets is in position order, which SetsIn also needs.
    if (found.position % 512 == 0) {
      set_starts_.push_back(sector);
      // previous_sector follows every set, aligned or not. Sets at sectors 100, 101 and 105 give
      // run starts 100 and 105.
      if (previous_sector == UINT64_MAX || previous_sector + 1 != sector) run_starts_.push_back(sector);
    }
    previous_sector = sector;
  }
  // stable_sort keeps scan order among pointers that name the same cluster.
  std::stable_sort(pointers_.begin(), pointers_.end(), [&](std::size_t a, std::size_t b) {
    return finds.sets[a].set.first_cluster < finds.sets[b].set.first_cluster;
  });
}

bool ExfatEvidence::SetBegins(std::uint64_t sector) const {
  return std::binary_search(set_starts_.begin(), set_starts_.end(), sector);
}

std::pair<std::size_t, std::size_t> ExfatEvidence::SetsIn(std::uint64_t first, std::uint64_t end) const {
  const auto by_position = [](const FoundExfatSet& set, std::uint64_t position) { return set.position < position; };
  // lower_bound needs finds_.sets sorted by position.
  const auto from = std::lower_bound(finds_.sets.begin(), finds_.sets.end(), first, by_position);
  const auto to = std::lower_bound(from, finds_.sets.end(), end, by_position);
  return {static_cast<std::size_t>(from - finds_.sets.begin()), static_cast<std::size_t>(to - finds_.sets.begin())};
}

std::vector<std::size_t> ExfatEvidence::Confirmed(const ExfatVolume& volume,
                                                  std::span<const std::size_t> pointers) const {
  std::vector<std::size_t> confirmed;
  const std::uint64_t cluster_bytes = volume.ClusterBytes();
  if (cluster_bytes == 0) return confirmed;
  for (const std::size_t i : pointers) {
    const FoundExfatSet& found = finds_.sets[i];
    const std::uint32_t target = found.set.first_cluster;
    if (found.set.data_length % cluster_bytes != 0 || !volume.InHeap(target)) continue;
    const std::uint64_t own = ClusterOfSector(volume, found.Sector());
    // own is 0 when the set lies outside this geometry's heap. A set that names its own cluster
    // gives no evidence.
    if (own == 0 || own == target) continue;
    // The target cluster's first sector must begin with a found set.
    if (SetBegins(volume.ClusterSector(target))) confirmed.push_back(i);
  }
  return confirmed;
}

std::uint64_t ClusterOfSector(const ExfatVolume& volume, std::uint64_t sector) {
  const std::uint64_t heap = HeapSector(volume);
  const std::uint32_t per_cluster = volume.geometry.sectors_per_cluster;
  if (per_cluster == 0 || sector < heap) return 0;
  // With the heap at sector 2048 and 8 sectors per cluster, sector 2064 gives 16 / 8 + 2 = cluster
  // 4.
  const std::uint64_t cluster = (sector - heap) / per_cluster + 2;
  return cluster < volume.ClusterEnd() ? cluster : 0;
}

}  // namespace pellora
