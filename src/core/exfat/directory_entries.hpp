// Reading a directory's clusters entry by entry: its entry sets and the root's system entries.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "exfat/cluster_runs.hpp"
#include "exfat/entry_set.hpp"
#include "exfat/exfat_volume.hpp"

namespace pellora {

// Why reading a directory ended.
enum class DirectoryEnd {
  kEndMark,     // an end-of-directory entry (type 00)
  kEndOfData,   // its clusters (or its length) ran out
  kUnreadable,  // a cluster could not be read: it was passed over, the entries around it visited
                // (whatever ended the directory after it)
  kCancelled,
};

struct DirectoryVisitor {
  // A whole entry set with the absolute sector that holds its File entry.
  std::function<void(const ExfatEntrySet& set, std::uint64_t entry_sector)> on_set;
  // A primary entry of the root other than a File entry (bitmap 81, up-case table 82, label 83).
  std::function<void(std::uint8_t type, std::span<const std::byte> entry)> on_system;
};

// Visits the entries of the directory held by the runs, `length` bytes of them (cut to the runs and
// to the largest directory there may be). Entry sets may cross from one cluster into the next; the
// clusters are read a few at a time, never the whole directory at once. A slot that begins no
// whole set is passed over one entry at a time, so that a damaged set hides no later one; a
// cluster that cannot be read is passed over too (a card with bad sectors still lists the rest).
DirectoryEnd ReadDirectoryEntries(const ExfatVolume& volume, const std::vector<ExfatRun>& runs, std::uint64_t length,
                                  const DirectoryVisitor& visit);

}  // namespace pellora
