// The up-case table of an exFAT volume, which NameHash is computed over.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "exfat/entry_set.hpp"
#include "exfat/fat_chain.hpp"

namespace pellora {

class UpcaseTable {
 public:
  // Before a volume's table is read: a to z only.
  UpcaseTable() = default;
  // A stored table: a unit FFFF followed by a count maps that many code points to themselves;
  // every other unit maps the next code point. Code points past the table map to themselves.
  static UpcaseTable Decode(std::span<const std::byte> bytes);

  char16_t Upper(char16_t unit) const;
  bool FromVolume() const { return !map_.empty(); }

 private:
  std::vector<char16_t> map_;
};

// The table checksum kept in the up-case table entry, over the table's stored bytes.
std::uint32_t UpcaseTableChecksum(std::span<const std::byte> bytes);

// The volume's table when it can be read and its checksum matches, else the default one.
UpcaseTable ReadUpcaseTable(const ExfatVolume& volume, FatReader& fat, const ExfatUpcaseEntry& entry);

// The NameHash of a name: over its up-cased units, low byte first.
std::uint16_t ExfatNameHash(std::u16string_view name, const UpcaseTable& upcase);

}  // namespace pellora
