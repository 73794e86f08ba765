// Where a found file or folder lies: the reference a row of the file list and an item of the
// result tree carry.
#pragma once

#include <cstdint>

namespace pellora {

// A folder of no volume the search found (the miscellaneous folder, an orphan of no partition).
inline constexpr std::uint32_t kNoVolume = UINT32_MAX;

struct FoundRef {
  std::uint32_t volume = 0;  // its volume's number among the volumes the search found
  // The folder on its volume, by its engine's key: the directory's first cluster (FAT), the folder's
  // MFT record (NTFS), the folder's place among the volume's folders (exFAT).
  std::uint64_t folder = 0;
  // A file of the folder, by its engine's key: its first cluster (FAT), the sector of its FILE
  // record (NTFS), its place among the folder's files (exFAT).
  std::uint64_t file = 0;

  bool operator==(const FoundRef&) const = default;
};

}  // namespace pellora
