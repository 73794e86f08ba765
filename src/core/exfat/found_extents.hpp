// Where the data of an entry set found by a raw scan lies, when the FAT may be newer than the set.
#pragma once

#include "exfat/extents.hpp"

namespace pellora {

// A formatted card has a new FAT that knows nothing of the files before it, and a volume rebuilt
// without its boot sector may have no FAT at all: a FAT chain tells where a file lies only when it
// is whole (it ends with the end-of-chain mark where DataLength does). So a live set in a FAT chain
// is read as a deleted one is with no bitmap: its chain when whole, else the clusters from its
// first on, as carving would. Deleted sets and NoFatChain sets keep their usual rules.
ExfatExtents ResolveFoundExtents(const ExfatVolume& volume, FatReader& fat, const AllocationBitmap& bitmap,
                                 const ExfatEntrySet& set);

}  // namespace pellora
