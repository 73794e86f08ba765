// Parsing and checking exFAT entry sets.
#include "exfat/entry_set.hpp"

#include <algorithm>
#include <vector>

#include "common/byte_reader.hpp"
#include "common/name_units.hpp"
#include "common/text.hpp"

namespace pellora {

namespace {

constexpr std::uint8_t kSecondaryKind = 0x40;  // TypeCategory: a secondary entry

std::uint8_t TypeOf(std::span<const std::byte> bytes, std::size_t offset) { return Le8(bytes, offset); }

ExfatTimestamp Timestamp(std::span<const std::byte> entry, std::size_t at, std::size_t ten_ms_at,
                         std::size_t offset_at) {
  ExfatTimestamp t;
  t.raw = Le32(entry, at);
  // A ten_ms_at of 0 marks a timestamp with no 10 ms byte (the accessed one), which then reads as
  // 0.
  t.ten_ms = ten_ms_at == 0 ? 0 : Le8(entry, ten_ms_at);
  t.utc_offset = Le8(entry, offset_at);
  return t;
}

}  // namespace

// Each step rotates the 16-bit sum right by one and adds the byte: from sum 1 and byte 0x85 it
// becomes 0x8000 + 0 + 0x85 = 0x8085.
std::uint16_t EntrySetChecksum(std::span<const std::byte> set_bytes) {
  std::uint16_t sum = 0;
  for (std::size_t i = 0; i < set_bytes.size(); ++i) {
    if (i == 2 || i == 3) continue;
    std::uint8_t byte = std::to_integer<std::uint8_t>(set_bytes[i]);
    // The first byte of each 32-byte entry is its type; setting the in-use bit makes a deleted set
    // sum as it did while in use.
    if (i % kExfatEntrySize == 0) byte |= kExfatInUse;
    sum = static_cast<std::uint16_t>(((sum & 1) != 0 ? 0x8000 : 0) + (sum >> 1) + byte);
  }
  return sum;
}

EntrySetParse ParseEntrySet(std::span<const std::byte> bytes, std::size_t offset, ExfatEntrySet& out) {
  if (!Fits(bytes, offset, kExfatEntrySize)) return EntrySetParse::kNeedMore;
  // The mask drops the in-use bit, so both 85 and its deleted form 05 pass.
  if ((TypeOf(bytes, offset) & kExfatTypeMask) != (kExfatFileEntry & kExfatTypeMask)) return EntrySetParse::kNoSet;
  const std::uint8_t secondary_count = Le8(bytes, offset + 1);
  if (secondary_count < 2 || secondary_count > kExfatMaxSecondaryCount) return EntrySetParse::kNoSet;
  const std::size_t set_bytes = (1 + std::size_t{secondary_count}) * kExfatEntrySize;
  // kNeedMore only once the File entry itself is whole and its count is plausible, so a caller can
  // read on and try again.
  if (!Fits(bytes, offset, set_bytes)) return EntrySetParse::kNeedMore;
  const auto set = bytes.subspan(offset, set_bytes);
  const auto stream = set.subspan(kExfatEntrySize, kExfatEntrySize);
  if ((TypeOf(stream, 0) & kExfatTypeMask) != (kExfatStreamEntry & kExfatTypeMask)) return EntrySetParse::kNoSet;
  const std::uint8_t name_length = Le8(stream, 3);
  // Rounded up: a NameLength of 16 needs (16 + 14) / 15 = 2 name entries, so at least 3 secondary
  // entries.
  const std::size_t name_entries = (name_length + kExfatNameUnitsPerEntry - 1) / kExfatNameUnitsPerEntry;
  if (name_length == 0 || name_entries > secondary_count - 1u) return EntrySetParse::kNoSet;
  // Entry 0 is the File entry and entry 1 the stream extension; the check starts with the entries
  // after them. Each must carry the secondary bit, and the first name_entries of them must be
  // file-name entries.
  for (std::size_t i = 2; i <= secondary_count; ++i) {
    const std::uint8_t type = TypeOf(set, i * kExfatEntrySize);
    if ((type & kSecondaryKind) == 0) return EntrySetParse::kNoSet;
    if (i < 2 + name_entries && (type & kExfatTypeMask) != (kExfatNameEntry & kExfatTypeMask))
      return EntrySetParse::kNoSet;
  }
  const std::uint16_t checksum = Le16(set, 2);
  if (EntrySetChecksum(set) != checksum) return EntrySetParse::kNoSet;

  ExfatEntrySet s;
  s.secondary_count = secondary_count;
  s.deleted = (TypeOf(set, 0) & kExfatInUse) == 0;
  s.set_checksum = checksum;
  s.attributes = Le16(set, 4);
  s.created = Timestamp(set, 8, 20, 22);
  s.modified = Timestamp(set, 12, 21, 23);
  s.accessed = Timestamp(set, 16, 0, 24);
  s.secondary_flags = Le8(stream, 1);
  s.name_length = name_length;
  s.name_hash = Le16(stream, 4);
  s.valid_data_length = Le64(stream, 8);
  s.first_cluster = Le32(stream, 20);
  s.data_length = Le64(stream, 24);
  // Bytes past the valid length were never written; a larger valid length is no more than the data.
  if (s.valid_data_length > s.data_length) s.valid_data_length = s.data_length;
  std::vector<std::uint16_t> units;
  units.reserve(name_length);
  for (std::size_t unit = 0; unit < name_length; ++unit) {
    // Past the File and Stream entries (64 bytes), each name entry holds a 2-byte header and then
    // 15 units: unit 16 lies at 64 + 32 + 2 + 2 = 100.
    const std::size_t at = 2 * kExfatEntrySize + (unit / kExfatNameUnitsPerEntry) * kExfatEntrySize + 2 +
                           (unit % kExfatNameUnitsPerEntry) * 2;
    units.push_back(Le16(set, at));
  }
  // The hash covers every unit the length counts; the name keeps what stands before its trailing NULs.
  s.name_units.assign(units.begin(), units.end());
  s.name = NameUnitsToUtf8(units);
  out = std::move(s);
  return EntrySetParse::kSet;
}

ExfatBitmapEntry ParseBitmapEntry(std::span<const std::byte> entry) {
  // Flags at byte 1, first cluster at byte 20, data length at byte 24.
  return {Le8(entry, 1), Le32(entry, 20), Le64(entry, 24)};
}

ExfatUpcaseEntry ParseUpcaseEntry(std::span<const std::byte> entry) {
  return {Le32(entry, 4), Le32(entry, 20), Le64(entry, 24)};
}

std::string ParseLabelEntry(std::span<const std::byte> entry) {
  constexpr std::size_t kMaxLabelUnits = 11;
  // The clip to 11 units keeps the reads within bytes 2..23 of the entry, whatever count byte 1
  // holds.
  const std::size_t units = std::min<std::size_t>(Le8(entry, 1), kMaxLabelUnits);
  std::string utf16;
  for (std::size_t i = 0; i < units; ++i) {
    // The units are copied as little-endian byte pairs for Utf16LeToUtf8.
    utf16.push_back(static_cast<char>(Le8(entry, 2 + 2 * i)));
    utf16.push_back(static_cast<char>(Le8(entry, 3 + 2 * i)));
  }
  return Utf16LeToUtf8(utf16);
}

}  // namespace pellora
