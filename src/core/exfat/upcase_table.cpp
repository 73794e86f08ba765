// Decoding the up-case table and computing name hashes.
#include "exfat/upcase_table.hpp"

#include <algorithm>

#include "common/byte_reader.hpp"
#include "exfat/extents.hpp"

namespace pellora {

namespace {

constexpr std::size_t kCodePoints = 0x10000;
// A table maps each of the 65,536 code points at most once; a stored one is never longer.
constexpr std::uint64_t kMaxTableBytes = kCodePoints * 2;
constexpr std::uint16_t kIdentityRun = 0xFFFF;

}  // namespace

UpcaseTable UpcaseTable::Decode(std::span<const std::byte> bytes) {
  UpcaseTable table;
  table.map_.reserve(kCodePoints);
  // Decoding stops once all 65,536 code points are mapped; an odd trailing byte is ignored.
  for (std::size_t at = 0; at + 2 <= bytes.size() && table.map_.size() < kCodePoints; at += 2) {
    const std::uint16_t unit = Le16(bytes, at);
    // An FFFF that is the table's last unit has no count after it and is kept as a mapping.
    if (unit == kIdentityRun && at + 4 <= bytes.size()) {
      at += 2;
      // Each identity run maps the next code points to themselves, capped at the space left: with
      // 0x41 mapped, FFFF 0061 fills 0x41 to 0xA1.
      const std::size_t run = std::min<std::size_t>(Le16(bytes, at), kCodePoints - table.map_.size());
      for (std::size_t i = 0; i < run; ++i) table.map_.push_back(static_cast<char16_t>(table.map_.size()));
      continue;
    }
    table.map_.push_back(static_cast<char16_t>(unit));
  }
  return table;
}

char16_t UpcaseTable::Upper(char16_t unit) const {
  if (unit < map_.size()) return map_[unit];
  // Only the default, empty table up-cases a to z itself.
  if (map_.empty() && unit >= u'a' && unit <= u'z') return static_cast<char16_t>(unit - u'a' + u'A');
  return unit;
}

std::uint32_t UpcaseTableChecksum(std::span<const std::byte> bytes) {
  std::uint32_t sum = 0;
  for (const std::byte b : bytes)
    sum = ((sum & 1) != 0 ? 0x80000000u : 0u) + (sum >> 1) + std::to_integer<std::uint8_t>(b);
  return sum;
}

UpcaseTable ReadUpcaseTable(const ExfatVolume& volume, FatReader& fat, const ExfatUpcaseEntry& entry) {
  const std::uint64_t cluster_bytes = volume.ClusterBytes();
  // A longer table, or none, gives the default table without reading.
  if (cluster_bytes == 0 || entry.data_length == 0 || entry.data_length > kMaxTableBytes) return {};
  // The length is rounded up to whole clusters: 5000 bytes of 4096-byte clusters need 2.
  const std::uint64_t clusters = (entry.data_length + cluster_bytes - 1) / cluster_bytes;
  const ExfatExtents extents = ChainExtents(volume, fat, entry.first_cluster, clusters, entry.data_length);
  std::vector<std::byte> bytes(entry.data_length);
  // Both a failed read and a checksum mismatch fall back to the default table.
  if (!ReadRunBytes(volume, extents.runs, bytes) || UpcaseTableChecksum(bytes) != entry.table_checksum) return {};
  return UpcaseTable::Decode(bytes);
}

std::uint16_t ExfatNameHash(std::u16string_view name, const UpcaseTable& upcase) {
  std::uint16_t hash = 0;
  for (const char16_t unit : name) {
    const std::uint16_t upper = upcase.Upper(unit);
    // Each up-cased unit feeds its low byte and then its high byte into a 16-bit rotate-and-add.
    for (const std::uint8_t byte : {static_cast<std::uint8_t>(upper & 0xFF), static_cast<std::uint8_t>(upper >> 8)})
      hash = static_cast<std::uint16_t>(((hash & 1) != 0 ? 0x8000 : 0) + (hash >> 1) + byte);
  }
  return hash;
}

}  // namespace pellora
