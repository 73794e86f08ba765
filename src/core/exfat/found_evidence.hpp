// The evidence found entry sets give about a volume's geometry: folder entries and the directory
// clusters they point at.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "exfat/exfat_volume.hpp"
#include "exfat/found_structures.hpp"

namespace pellora {

// exFAT directories name neither themselves nor their parents. What ties a geometry to the finds
// is a folder's entry set: it names the folder's first cluster, and the folder's own entry sets
// begin that cluster. A geometry that puts found directories where many folder entries point is
// the volume's.
class ExfatEvidence {
 public:
  explicit ExfatEvidence(const ExfatFinds& finds);

  const ExfatFinds& Finds() const { return finds_; }
  // Indexes of the sets that name a folder (a cluster of some heap and a length), by first cluster.
  const std::vector<std::size_t>& Pointers() const { return pointers_; }
  // A found set begins at byte 0 of the sector.
  bool SetBegins(std::uint64_t sector) const;
  // The sectors a set begins at byte 0 of, where no set begins in the sector before: where a
  // directory's first cluster may begin. Sorted.
  const std::vector<std::uint64_t>& RunStarts() const { return run_starts_; }
  // The found sets whose File entry lies in the absolute bytes [first, end): indexes [from, to).
  std::pair<std::size_t, std::size_t> SetsIn(std::uint64_t first, std::uint64_t end) const;

  // The pointers among `pointers` that the volume's geometry confirms: the set lies in its heap,
  // its length is whole clusters, and a found set begins the cluster it names (not its own).
  std::vector<std::size_t> Confirmed(const ExfatVolume& volume, std::span<const std::size_t> pointers) const;

 private:
  const ExfatFinds& finds_;
  std::vector<std::size_t> pointers_;
  std::vector<std::uint64_t> set_starts_;  // sorted
  std::vector<std::uint64_t> run_starts_;  // sorted
};

// The first sector of a volume's heap, absolute.
inline std::uint64_t HeapSector(const ExfatVolume& volume) { return volume.start_sector + volume.geometry.heap_start; }

// The cluster of the volume's heap that holds an absolute sector; 0 when it lies outside the heap.
std::uint64_t ClusterOfSector(const ExfatVolume& volume, std::uint64_t sector);

}  // namespace pellora
