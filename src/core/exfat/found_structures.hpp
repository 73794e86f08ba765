// What a raw scan of a range finds of exFAT: boot sectors, entry sets, FAT starts and root directories.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "exfat/entry_set.hpp"
#include "recognition/exfat_boot_sector.hpp"

namespace pellora {

// An exFAT boot sector (main or backup copy: they are alike) at an absolute sector.
struct FoundExfatBootSector {
  std::uint64_t sector = 0;
  ExfatBootSector boot;
};

// An entry set whose checksum matches, live or deleted, where its File entry lies.
struct FoundExfatSet {
  std::uint64_t position = 0;  // absolute byte offset of its File entry
  ExfatEntrySet set;
  bool end_follows = false;  // an end-of-directory entry comes right after it

  std::uint64_t Sector() const { return position / 512; }
};

// The allocation bitmap entry a root directory begins with: where a root directory lies.
struct FoundExfatBitmapEntry {
  std::uint64_t position = 0;  // absolute byte offset of the entry
  ExfatBitmapEntry entry;
};

struct ExfatFinds {
  std::uint64_t scan_start = 0;  // the range scanned, in absolute sectors
  std::uint64_t scan_end = 0;
  std::vector<FoundExfatBootSector> boot_sectors;     // in sector order
  std::vector<FoundExfatSet> sets;                    // in position order
  std::vector<FoundExfatBitmapEntry> bitmap_entries;  // in position order
  std::vector<std::uint64_t> fat_starts;              // sectors that begin as an exFAT FAT does
  // Sectors of the range that were not seen (a chunk that could not be read, a stop): [first, end).
  std::vector<std::pair<std::uint64_t, std::uint64_t>> unread;

  // Every sector of [first, end) was seen by the scan: what it found there is all there is.
  bool Seen(std::uint64_t first, std::uint64_t end) const;
};

// Looks at the sectors of a range in order, as the raw scan hands them over, and keeps what they
// hold of exFAT. Entry sets may begin in one sector and end in the next; they are found as long as
// the sectors follow each other. Most sectors are none of these: a byte or two each tells.
class ExfatStructureRecogniser {
 public:
  ExfatStructureRecogniser(std::uint64_t scan_start, std::uint64_t scan_end);

  void Visit(std::uint64_t sector, std::span<const std::byte> bytes);
  // What was found; the recogniser is spent.
  ExfatFinds Finish();

 private:
  // Tests the slots of window (which begins at byte window_at) from skip_ up to byte limit; returns
  // where a set begins that needs bytes past the window.
  std::optional<std::uint64_t> Scan(std::span<const std::byte> window, std::uint64_t window_at, std::uint64_t limit);
  // Gives up the set that waits for the next sector and tests the slots after it.
  void Flush();

  ExfatFinds finds_;
  std::uint64_t next_sector_;
  std::uint64_t skip_ = 0;                  // slots before this byte lie inside a set already taken
  std::vector<std::byte> carry_;            // bytes from a set that needs the next sector on
  std::uint64_t carry_at_ = 0;              // byte offset of carry_[0]
  std::optional<std::size_t> end_pending_;  // a set that ended with its sector: does an end mark follow?
};

}  // namespace pellora
