// The extents of found entry sets: whole FAT chains or contiguous clusters.
#include "exfat/found_extents.hpp"

namespace pellora {

ExfatExtents ResolveFoundExtents(const ExfatVolume& volume, FatReader& fat, const AllocationBitmap& bitmap,
                                 const ExfatEntrySet& set) {
  if (set.deleted || set.NoFatChain()) return ResolveExtents(volume, fat, bitmap, set);
  // Without a bitmap nothing counts as free, so a chain that is not whole gives way to the
  // clusters from the first on.
  ExfatEntrySet as_deleted = set;
  as_deleted.deleted = true;
  ExfatExtents extents = ResolveExtents(volume, fat, AllocationBitmap{}, as_deleted);
  extents.reused_clusters = 0;
  return extents;
}

}  // namespace pellora
