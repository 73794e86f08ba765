/*
 * Builds the raw 32-byte entries of a FAT directory in memory. ShortEntry lays out one 8.3 entry.
 * Add writes a name's long-name parts, highest ordinal first, before its 8.3 entry. Cluster copies
 * a window of the collected entries into a zero-filled cluster buffer. Each builder call appends
 * to entries_ and returns the object so calls chain; Cluster only reads entries_.
 */
#include "support/directory_entries.hpp"

#include <algorithm>

#include "fat/directory_entry.hpp"

namespace pellora::test {

namespace {

// Byte offsets of the 13 UTF-16 units inside a long-name entry: five at 1..10, six at 14..25 and
// two at 28..31. The gaps skip the attribute, type, checksum and cluster fields.
constexpr std::size_t kUnits[] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};

// Writes the low width bytes of value little-endian, low byte first, starting at at.
void Put(std::array<std::byte, 32>& e, std::size_t at, std::uint64_t value, int width) {
  for (int i = 0; i < width; ++i) e[at + static_cast<std::size_t>(i)] = static_cast<std::byte>(value >> (8 * i));
}

std::array<std::byte, 32> ShortEntry(std::string_view name11, std::uint8_t attr, std::uint32_t cluster,
                                     std::uint32_t size) {
  std::array<std::byte, 32> e{};
  // Names shorter than 11 are padded with blanks and longer ones are cut at 11, so "." becomes a
  // dot and ten blanks.
  for (std::size_t i = 0; i < 11; ++i) e[i] = static_cast<std::byte>(i < name11.size() ? name11[i] : ' ');
  Put(e, 11, attr, 1);
  // The cluster number is split: its high 16 bits go at 20 and its low 16 bits at 26.
  Put(e, 20, cluster >> 16, 2);
  Put(e, 22, 0x4BA0, 2);  // 09:29:00
  Put(e, 24, 0x5CE1, 2);  // 2026-07-01
  Put(e, 26, cluster & 0xFFFF, 2);
  Put(e, 28, size, 4);
  return e;
}

}  // namespace

DirectoryEntries& DirectoryEntries::Dots(std::uint32_t self, std::uint32_t parent) {
  entries_.push_back(ShortEntry(".", 0x10, self, 0));
  entries_.push_back(ShortEntry("..", 0x10, parent, 0));
  return *this;
}

DirectoryEntries& DirectoryEntries::Add(const Item& item) {
  std::array<std::byte, 32> short_entry =
      ShortEntry(item.name11, item.folder ? 0x10 : 0x20, item.cluster, item.folder ? 0 : item.size);
  // The checksum covers only the 11 name bytes and is taken before any 0xE5 mark, so a deleted
  // item's parts still carry the checksum of its live name.
  const std::uint8_t checksum = ShortNameChecksum(std::span(short_entry).first(11));
  // Rounds up, so a 14-unit name needs 2 parts. An empty long name gives 0 parts, the loop never
  // runs, and only the 8.3 entry is written.
  const std::size_t parts = (item.long_name.size() + 12) / 13;
  for (std::size_t ordinal = parts; ordinal >= 1; --ordinal) {
    std::array<std::byte, 32> part{};
    // The first part written carries the highest ordinal ORed with 0x40, which marks it as last in
    // name order.
    Put(part, 0, ordinal | (ordinal == parts ? 0x40 : 0), 1);
    Put(part, 11, 0x0F, 1);
    Put(part, 13, checksum, 1);
    for (std::size_t i = 0; i < 13; ++i) {
      const std::size_t at = (ordinal - 1) * 13 + i;
      // Past the name come one 0 terminator, then 0xFFFF padding; a name that exactly fills its
      // last part gets no terminator. For example, a 14-unit name's second part holds unit 13,
      // then a 0, then 0xFFFF eleven times.
      const std::uint16_t unit = at < item.long_name.size()    ? item.long_name[at]
                                 : at == item.long_name.size() ? 0
                                                               : 0xFFFF;
      Put(part, kUnits[i], unit, 2);
    }
    // The deletion mark overwrites the ordinal byte.
    if (item.deleted) part[0] = std::byte{0xE5};
    entries_.push_back(part);
  }
  if (item.deleted) short_entry[0] = std::byte{0xE5};
  entries_.push_back(short_entry);
  return *this;
}

DirectoryEntries& DirectoryEntries::Raw(std::span<const std::byte> entry) {
  std::array<std::byte, 32> e{};
  // Shorter input leaves the rest of the entry zero, and bytes past 32 are dropped.
  std::copy_n(entry.begin(), std::min<std::size_t>(entry.size(), 32), e.begin());
  entries_.push_back(e);
  return *this;
}

std::vector<std::byte> DirectoryEntries::Cluster(std::size_t first, std::size_t per_cluster) const {
  // The buffer starts zeroed, so slots past the last entry read as end of directory. A first at or
  // beyond Count() gives an all-zero cluster.
  std::vector<std::byte> bytes(per_cluster * 32);
  for (std::size_t i = 0; i < per_cluster && first + i < entries_.size(); ++i)
    std::copy(entries_[first + i].begin(), entries_[first + i].end(),
              bytes.begin() + static_cast<std::ptrdiff_t>(i * 32));
  return bytes;
}

}  // namespace pellora::test
