// The end of an OLE2 compound file (DOC, XLS, PPT, MSG, MSI): the file is a header and numbered
// sectors, and its FAT says which sectors are in use. The highest one in use is the last sector of
// the file. The FAT sectors are listed in the header and in the DIFAT chain; one walk reads them.

#include <algorithm>
#include <vector>

#include "carving/end_finder.hpp"

namespace pellora {

namespace {

constexpr std::string_view kOle2Magic = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
constexpr std::uint32_t kFreeSector = 0xFFFFFFFF;
constexpr std::uint32_t kMaxRegularSector = 0xFFFFFFFA;
constexpr std::uint32_t kHeaderDifatEntries = 109;
constexpr std::uint64_t kHeaderDifatAt = 0x4C;

}  // namespace

bool LooksLikeOle2(std::span<const std::byte> head) { return StartsWith(head, kOle2Magic); }

FileEnd FindOle2End(FileBytes& bytes) {
  if (!bytes.Equals(0, kOle2Magic)) return std::nullopt;
  const auto major = bytes.Le16(0x1A);
  const auto byte_order = bytes.Le16(0x1C);
  const auto shift = bytes.Le16(0x1E);
  const auto mini_shift = bytes.Le16(0x20);
  const auto fat_sectors = bytes.Le32(0x2C);
  const auto first_difat = bytes.Le32(0x44);
  const auto difat_sectors = bytes.Le32(0x48);
  if (!major || !byte_order || !shift || !mini_shift || !fat_sectors || !first_difat || !difat_sectors)
    return std::nullopt;
  // Version 3 has 512-byte sectors, version 4 4096-byte ones.
  if (*byte_order != 0xFFFE || *mini_shift != 6) return std::nullopt;
  if (!((*major == 3 && *shift == 9) || (*major == 4 && *shift == 12))) return std::nullopt;
  const std::uint64_t sector_size = std::uint64_t{1} << *shift;
  // No more sectors than the file may hold; a count past that is not this file's.
  const std::uint64_t most_sectors = bytes.Limit() / sector_size;
  if (*fat_sectors == 0 || *fat_sectors > most_sectors || *difat_sectors > most_sectors) return std::nullopt;
  const auto sector_at = [&](std::uint32_t sector) { return (std::uint64_t{sector} + 1) * sector_size; };

  // The FAT's own sectors: the header's list, then the DIFAT chain.
  std::vector<std::uint32_t> fat;
  fat.reserve(*fat_sectors);
  for (std::uint32_t i = 0; i < kHeaderDifatEntries && fat.size() < *fat_sectors; ++i) {
    const auto sector = bytes.Le32(kHeaderDifatAt + 4ull * i);
    if (!sector || *sector > kMaxRegularSector || *sector >= most_sectors) return std::nullopt;
    fat.push_back(*sector);
  }
  const std::uint64_t per_difat = sector_size / 4 - 1;  // the last entry links to the next DIFAT sector
  std::uint32_t difat = *first_difat;
  for (std::uint32_t walked = 0; fat.size() < *fat_sectors; ++walked) {
    // A chain longer than the header's count loops or is not this file's.
    if (walked >= *difat_sectors || difat > kMaxRegularSector || difat >= most_sectors) return std::nullopt;
    const std::span<const std::byte> listed = bytes.Span(sector_at(difat), static_cast<std::size_t>(sector_size));
    if (listed.empty()) return std::nullopt;
    for (std::uint64_t i = 0; i < per_difat && fat.size() < *fat_sectors; ++i) {
      const auto sector = bytes.Le32(sector_at(difat) + 4 * i);
      if (!sector || *sector > kMaxRegularSector || *sector >= most_sectors) return std::nullopt;
      fat.push_back(*sector);
    }
    const auto next = bytes.Le32(sector_at(difat) + 4 * per_difat);
    if (!next) return std::nullopt;
    difat = *next;
  }

  // The highest sector the FAT gives an entry other than "free".
  const std::uint64_t per_fat = sector_size / 4;
  std::optional<std::uint64_t> highest;
  for (std::size_t k = 0; k < fat.size(); ++k) {
    const std::span<const std::byte> entries = bytes.Span(sector_at(fat[k]), static_cast<std::size_t>(sector_size));
    if (entries.empty()) return std::nullopt;
    for (std::uint64_t i = per_fat; i-- > 0;) {
      const std::size_t at = static_cast<std::size_t>(4 * i);
      const std::uint32_t entry =
          std::to_integer<std::uint32_t>(entries[at]) | std::to_integer<std::uint32_t>(entries[at + 1]) << 8 |
          std::to_integer<std::uint32_t>(entries[at + 2]) << 16 | std::to_integer<std::uint32_t>(entries[at + 3]) << 24;
      if (entry == kFreeSector) continue;
      // A chain that points past the sectors the FAT can describe is not a FAT.
      if (entry < kMaxRegularSector && entry >= fat.size() * per_fat) return std::nullopt;
      highest = std::max(highest.value_or(0), k * per_fat + i);
      break;
    }
  }
  if (!highest) return std::nullopt;
  const std::uint64_t end =
      sector_at(static_cast<std::uint32_t>(std::min<std::uint64_t>(*highest, UINT32_MAX))) + sector_size;
  if (*highest >= most_sectors || !bytes.Contains(0, end)) return std::nullopt;
  return end;
}

}  // namespace pellora
