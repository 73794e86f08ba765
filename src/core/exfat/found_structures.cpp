// Recognising exFAT structures in the sectors of a raw scan.
#include "exfat/found_structures.hpp"

#include <algorithm>

#include "common/byte_reader.hpp"

namespace pellora {

namespace {

constexpr std::size_t kSectorBytes = 512;
constexpr std::uint8_t kFileType = kExfatFileEntry & 0x7F;  // 85 in use, 05 deleted
constexpr std::uint64_t kMaxBitmapBytes = (std::uint64_t{1} << 32) / 8;

// A directory's sector begins with one of its entries: a File entry, a secondary entry or a system
// entry (type codes 0 to 3 and 5, live or deleted). An end of directory leaves nothing after it.
// Most sectors of a medium fail this, and only their first and last bytes are ever looked at.
bool MayHoldEntries(std::span<const std::byte> sector) {
  const auto type = std::to_integer<std::uint8_t>(sector[0]);
  const unsigned code = type & 0x1Fu;
  return type != kExfatEndOfDirectory && (code <= 3 || code == (kExfatFileEntry & 0x1F));
}

// Whether any entry of the sector has a type that could begin a set or be a bitmap entry.
bool AnyEntryOfInterest(std::span<const std::byte> sector) {
  bool any = false;
  for (std::size_t at = 0; at < kSectorBytes; at += kExfatEntrySize) {
    const auto type = std::to_integer<std::uint8_t>(sector[at]);
    any |= (type & 0x7F) == kFileType || type == kExfatBitmapEntry;
  }
  return any;
}

// An exFAT FAT begins with the media entry F8FFFFFF and the entry FFFFFFFF.
bool BeginsFat(std::span<const std::byte> sector) {
  if (Le8(sector, 0) != 0xF8) return false;
  for (std::size_t i = 1; i < 8; ++i)
    if (Le8(sector, i) != 0xFF) return false;
  return true;
}

// A bitmap entry as formatters write it: flags 0 or 1, its reserved bytes zero, a cluster of the
// heap and a length a bitmap may have. Random data hardly ever passes the eighteen zero bytes.
std::optional<ExfatBitmapEntry> BitmapEntryAt(std::span<const std::byte> bytes, std::size_t at) {
  if (Le8(bytes, at) != kExfatBitmapEntry || Le8(bytes, at + 1) > 1) return std::nullopt;
  for (std::size_t i = 2; i < 20; ++i)
    if (Le8(bytes, at + i) != 0) return std::nullopt;
  const ExfatBitmapEntry entry = ParseBitmapEntry(bytes.subspan(at, kExfatEntrySize));
  if (entry.first_cluster < 2 || entry.data_length == 0 || entry.data_length > kMaxBitmapBytes) return std::nullopt;
  return entry;
}

}  // namespace

bool ExfatFinds::Seen(std::uint64_t first, std::uint64_t end) const {
  if (first < scan_start || end > scan_end || first > end) return false;
  return std::none_of(unread.begin(), unread.end(),
                      [&](const auto& gap) { return gap.first < end && first < gap.second; });
}

ExfatStructureRecogniser::ExfatStructureRecogniser(std::uint64_t scan_start, std::uint64_t scan_end)
    : next_sector_(scan_start) {
  finds_.scan_start = scan_start;
  finds_.scan_end = scan_end;
}

void ExfatStructureRecogniser::Visit(std::uint64_t sector, std::span<const std::byte> bytes) {
  if (bytes.size() != kSectorBytes) return;
  if (sector != next_sector_) {
    // Nothing carries across sectors that were not seen.
    if (sector > next_sector_) finds_.unread.emplace_back(next_sector_, sector);
    Flush();
    end_pending_.reset();
    skip_ = 0;
  }
  next_sector_ = sector + 1;
  const std::uint64_t base = sector * kSectorBytes;
  if (end_pending_) {
    finds_.sets[*end_pending_].end_follows = Le8(bytes, 0) == kExfatEndOfDirectory;
    end_pending_.reset();
  }
  if (bytes[511] == std::byte{0xAA} && bytes[3] == std::byte{'E'})
    if (const auto boot = ParseExfatBootSector(bytes)) finds_.boot_sectors.push_back({sector, *boot});
  if (bytes[0] == std::byte{0xF8} && BeginsFat(bytes)) finds_.fat_starts.push_back(sector);

  if (carry_.empty()) {
    if (!MayHoldEntries(bytes) || !AnyEntryOfInterest(bytes)) return;
    if (const auto pending = Scan(bytes, base, base + kSectorBytes)) {
      carry_.assign(bytes.begin() + static_cast<std::ptrdiff_t>(*pending - base), bytes.end());
      carry_at_ = *pending;
    }
    return;
  }
  carry_.insert(carry_.end(), bytes.begin(), bytes.end());
  const auto pending = Scan(carry_, carry_at_, base + kSectorBytes);
  if (!pending) {
    carry_.clear();
    return;
  }
  carry_.erase(carry_.begin(), carry_.begin() + static_cast<std::ptrdiff_t>(*pending - carry_at_));
  carry_at_ = *pending;
}

std::optional<std::uint64_t> ExfatStructureRecogniser::Scan(std::span<const std::byte> window, std::uint64_t window_at,
                                                            std::uint64_t limit) {
  ExfatEntrySet set;
  for (std::uint64_t p = std::max(skip_, window_at); p < limit; p += kExfatEntrySize) {
    const std::size_t at = p - window_at;
    const std::uint8_t type = Le8(window, at);
    if ((type & 0x7F) == kFileType) {
      const EntrySetParse parse = ParseEntrySet(window, at, set);
      if (parse == EntrySetParse::kNeedMore) return p;
      if (parse == EntrySetParse::kSet) {
        const std::uint64_t after = p + set.EntryCount() * kExfatEntrySize;
        finds_.sets.push_back({p, std::move(set), false});
        if (after - window_at < window.size())
          finds_.sets.back().end_follows = Le8(window, after - window_at) == kExfatEndOfDirectory;
        else
          end_pending_ = finds_.sets.size() - 1;
        skip_ = after;
        p = after - kExfatEntrySize;
      }
    } else if (type == kExfatBitmapEntry) {
      if (const auto entry = BitmapEntryAt(window, at)) finds_.bitmap_entries.push_back({p, *entry});
    }
  }
  return std::nullopt;
}

void ExfatStructureRecogniser::Flush() {
  // The set waiting for more bytes will not get them: the slots after its first are tested with
  // what there is.
  while (!carry_.empty()) {
    skip_ = carry_at_ + kExfatEntrySize;
    const auto pending = Scan(carry_, carry_at_, carry_at_ + carry_.size());
    if (!pending) break;
    carry_.erase(carry_.begin(), carry_.begin() + static_cast<std::ptrdiff_t>(*pending - carry_at_));
    carry_at_ = *pending;
  }
  carry_.clear();
}

ExfatFinds ExfatStructureRecogniser::Finish() {
  if (next_sector_ < finds_.scan_end) finds_.unread.emplace_back(next_sector_, finds_.scan_end);
  next_sector_ = finds_.scan_end;
  Flush();
  end_pending_.reset();
  return std::move(finds_);
}

}  // namespace pellora
