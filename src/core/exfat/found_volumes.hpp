// The exFAT volumes a Deep Search reads folders from: those found boot sectors describe, and those
// inferred from directory clusters alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "exfat/exfat_volume.hpp"
#include "exfat/found_evidence.hpp"

namespace pellora {

class ProgressBar;

// The medium searched: where volumes are read from, and where the range searched ends.
struct ExfatMedium {
  SectorAccess* sectors = nullptr;
  std::string device_path;
  std::uint64_t end_sector = 0;  // an inferred volume reaches no further
};

enum class ExfatFoundOrigin {
  kBootSector,        // its main boot sector was found
  kBackupBootSector,  // only its backup boot sector was found (the main one is gone)
  kInferred,          // no boot sector: cluster size and heap from its directories
};

// How a volume was found, and how well its geometry fits what was found.
struct ExfatProvenance {
  ExfatFoundOrigin origin = ExfatFoundOrigin::kInferred;
  std::uint64_t boot_sector = 0;  // absolute sector of the boot sector found (not for inferred ones)
  bool checksum_ok = true;        // the boot region's checksum matches
  // Inferred: a FAT was found whose chains the volume's entries follow (else no chain is read).
  bool fat_located = false;
  // Folder entries whose directory lies where the volume's geometry puts it.
  std::size_t confirmed = 0;
};

struct ExfatFoundVolume {
  ExfatVolume volume;
  ExfatProvenance how;
};

// Phase 1: the volumes of the found boot sectors. A main and its backup copy twelve sectors on make
// one volume; a lone copy is taken as the main one or as the backup of a volume whose main copy is
// gone, whichever puts a FAT, a root directory and found directories where the volume says they
// are. A volume is kept when its root directory is there or its geometry confirms a folder entry;
// the pointers it confirms are marked in `used` (one flag per found set).
std::vector<ExfatFoundVolume> VolumesOfBootSectors(const ExfatEvidence& evidence, const ExfatMedium& medium,
                                                   std::vector<char>& used, ProgressBar* progress);

// Phase 2: volumes whose boot sectors are gone, or describe another geometry than the directories
// do (a card formatted with another cluster size). The cluster size comes from the folder
// entries' lengths (a directory's length is whole clusters); the heap from the sectors folder
// entries point at, sampled, and each candidate is checked against every unused folder entry. The
// candidate confirmed by most wins when at least two confirm it; its pointers are marked used and
// the search goes on for another volume. Then its root directory (a directory that begins with an
// allocation bitmap entry) and its FAT (a found FAT start before the heap whose chains the
// volume's entries follow) are looked for. Conflicting evidence ends in the best-confirmed
// geometry, or in none.
std::vector<ExfatFoundVolume> InferExfatVolumes(const ExfatEvidence& evidence, const ExfatMedium& medium,
                                                const std::vector<ExfatFoundVolume>& found, std::vector<char>& used,
                                                ProgressBar* progress);

}  // namespace pellora
