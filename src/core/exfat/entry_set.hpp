// exFAT directory entries: File entry sets (live and deleted) and the root's system entries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "exfat/timestamp.hpp"

namespace pellora {

inline constexpr std::size_t kExfatEntrySize = 32;
// Entry types as stored while in use; clearing bit 7 marks an entry deleted.
inline constexpr std::uint8_t kExfatInUse = 0x80;
inline constexpr std::uint8_t kExfatTypeMask = 0x7F;  // the type without its in-use bit
inline constexpr std::uint8_t kExfatEndOfDirectory = 0x00;
inline constexpr std::uint8_t kExfatBitmapEntry = 0x81;
inline constexpr std::uint8_t kExfatUpcaseEntry = 0x82;
inline constexpr std::uint8_t kExfatLabelEntry = 0x83;
inline constexpr std::uint8_t kExfatFileEntry = 0x85;
inline constexpr std::uint8_t kExfatStreamEntry = 0xC0;
inline constexpr std::uint8_t kExfatNameEntry = 0xC1;
inline constexpr std::size_t kExfatMaxNameUnits = 255;
inline constexpr std::size_t kExfatNameUnitsPerEntry = 15;
// A stream extension and up to 17 file-name entries (255 units).
inline constexpr std::size_t kExfatMaxSecondaryCount = 18;
inline constexpr std::size_t kExfatMaxSetBytes = (1 + kExfatMaxSecondaryCount) * kExfatEntrySize;
inline constexpr std::uint16_t kExfatDirectoryAttribute = 0x10;

// A File entry, its Stream Extension and its File Name entries, checked against their SetChecksum.
struct ExfatEntrySet {
  std::uint8_t secondary_count = 0;
  bool deleted = false;  // the File entry's in-use bit is clear
  std::uint16_t set_checksum = 0;
  std::uint16_t attributes = 0;
  ExfatTimestamp created;
  ExfatTimestamp modified;
  ExfatTimestamp accessed;
  std::uint8_t secondary_flags = 0;  // GeneralSecondaryFlags of the stream extension
  std::uint8_t name_length = 0;
  std::uint16_t name_hash = 0;
  std::uint64_t valid_data_length = 0;  // bytes written; the rest of data_length reads as zeros
  std::uint32_t first_cluster = 0;
  std::uint64_t data_length = 0;
  std::u16string name_units;
  std::string name;  // UTF-8

  std::size_t EntryCount() const { return 1 + std::size_t{secondary_count}; }
  bool Directory() const { return (attributes & kExfatDirectoryAttribute) != 0; }
  bool AllocationPossible() const { return (secondary_flags & 0x01) != 0; }
  bool NoFatChain() const { return (secondary_flags & 0x02) != 0; }
};

enum class EntrySetParse {
  kSet,       // a whole set whose checksum matches
  kNoSet,     // no set starts at this entry (or a damaged one): go on with the next entry
  kNeedMore,  // the set goes on past the bytes given
};

// The set whose File entry (85, or 05 when deleted) lies at byte `offset` of bytes. A set is taken
// only when it holds together: 2..18 secondary entries, a stream extension next, as many file-name
// entries as its NameLength (1..255) needs, every secondary entry of the secondary kind, and a
// SetChecksum that matches. A deleted set's checksum is taken over its entries as they were in use
// (the in-use bits set again), since deleting clears them without recomputing it. The name ends at
// its length or at a unit 0.
EntrySetParse ParseEntrySet(std::span<const std::byte> bytes, std::size_t offset, ExfatEntrySet& out);

// The SetChecksum of the entries of a set (bytes 2 and 3, the checksum itself, left out), with
// every entry type counted as in use.
std::uint16_t EntrySetChecksum(std::span<const std::byte> set_bytes);

// The root directory's allocation bitmap entry (81).
struct ExfatBitmapEntry {
  std::uint8_t flags = 0;  // bit 0: the bitmap of the second FAT
  std::uint32_t first_cluster = 0;
  std::uint64_t data_length = 0;
};
ExfatBitmapEntry ParseBitmapEntry(std::span<const std::byte> entry);

// The root directory's up-case table entry (82).
struct ExfatUpcaseEntry {
  std::uint32_t table_checksum = 0;
  std::uint32_t first_cluster = 0;
  std::uint64_t data_length = 0;
};
ExfatUpcaseEntry ParseUpcaseEntry(std::span<const std::byte> entry);

// The volume label entry's name (83): up to 11 units.
std::string ParseLabelEntry(std::span<const std::byte> entry);

}  // namespace pellora
