// Reading the allocation bitmap of an exFAT volume.
#include "exfat/allocation_bitmap.hpp"

#include <algorithm>

#include "exfat/extents.hpp"

namespace pellora {

bool AllocationBitmap::Allocated(std::uint64_t cluster) const {
  // Clusters 0 and 1 are not heap clusters, and clusters past the bitmap count as in use. Cluster
  // 11 is bit 9, which is bit 1 of byte 1.
  if (cluster < 2 || cluster - 2 >= Covered()) return true;
  const std::uint64_t bit = cluster - 2;
  return (std::to_integer<unsigned>(bytes_[bit / 8]) >> (bit % 8) & 1u) != 0;
}

AllocationBitmap ReadAllocationBitmap(const ExfatVolume& volume, FatReader& fat, const ExfatBitmapEntry& entry) {
  const std::uint64_t cluster_bytes = volume.ClusterBytes();
  if (cluster_bytes == 0) return {};
  // One bit per cluster from 2 to ClusterEnd - 1, rounded up to whole bytes: a ClusterEnd of 1002
  // gives 1000 clusters and 125 bytes.
  const std::uint64_t heap_bytes = (volume.ClusterEnd() - 2 + 7) / 8;
  const std::uint64_t length = std::min(entry.data_length, heap_bytes);
  if (length == 0) return {};
  // The clusters the bitmap's length spans, rounded up, so a partial last cluster is still read.
  const std::uint64_t clusters = (length + cluster_bytes - 1) / cluster_bytes;
  const ExfatExtents extents = ChainExtents(volume, fat, entry.first_cluster, clusters, length);
  std::vector<std::byte> bytes(length);
  if (!ReadRunBytes(volume, extents.runs, bytes)) return {};
  return AllocationBitmap(std::move(bytes));
}

}  // namespace pellora
