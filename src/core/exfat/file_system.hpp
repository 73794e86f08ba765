// An exFAT volume with what its root directory tells: the allocation bitmap and the up-case table.
#pragma once

#include <string>
#include <vector>

#include "exfat/allocation_bitmap.hpp"
#include "exfat/extents.hpp"
#include "exfat/upcase_table.hpp"

namespace pellora {

// Read once when a volume is opened and only read afterwards, so that several workers may share it.
struct ExfatFileSystem {
  ExfatVolume volume;
  AllocationBitmap bitmap;  // empty when the root names none that can be read
  UpcaseTable upcase;       // the default one when the volume's cannot be read
  ExfatExtents root;        // the root directory's clusters (its FAT chain)
  // The clusters of the bitmap and the up-case table: data of the volume, never a lost folder.
  std::vector<ExfatRun> system_runs;
  std::string label;

  // The root named a bitmap and it could be read: which clusters are free is known.
  bool BitmapRead() const { return bitmap.Covered() > 0; }
};

// Reads the root directory's chain and, from its system entries, the bitmap (the one of the active
// FAT) and the up-case table. A root whose first cluster cannot be read leaves both at their
// defaults: the volume is still listed as far as it goes.
ExfatFileSystem OpenExfatFileSystem(ExfatVolume volume);

}  // namespace pellora
