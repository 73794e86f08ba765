#include "fat/continuation_cluster.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "common/byte_reader.hpp"
#include "fat/directory_entry.hpp"

namespace pellora {

namespace {

constexpr std::uint8_t kDeletedMark = 0xE5;
constexpr std::uint8_t kLastPartFlag = 0x40;
constexpr std::uint8_t kMaxOrdinal = 20;  // 20 parts of 13 characters hold the longest name
constexpr std::array<std::size_t, 13> kUnitOffsets = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};

enum class SlotKind { kEnd, kShort, kPart, kInvalid };

// One 32-byte slot as the continuation test sees it.
struct Slot {
  SlotKind kind = SlotKind::kInvalid;
  bool deleted = false;
  std::uint8_t ordinal = 0;  // long-name part in use
  bool last_part = false;    // long-name part in use: it holds the end of its name
  bool terminated = false;   // long-name part: its name ends inside it
  std::uint8_t checksum = 0;
  std::uint32_t first_cluster = 0;  // 8.3 entry
};

std::uint16_t Word(const std::byte* e, std::size_t at) {
  return static_cast<std::uint16_t>(std::to_integer<unsigned>(e[at]) | std::to_integer<unsigned>(e[at + 1]) << 8);
}

std::uint8_t Byte(const std::byte* e, std::size_t at) { return std::to_integer<std::uint8_t>(e[at]); }

bool ValidTime(std::uint16_t word) { return (word >> 11) <= 23 && ((word >> 5) & 0x3F) <= 59 && (word & 0x1F) <= 29; }

bool ValidDate(std::uint16_t word) {
  if (word == 0) return true;
  const unsigned month = (word >> 5) & 0x0F;
  return month >= 1 && month <= 12 && (word & 0x1F) != 0;
}

bool ValidNameByte(std::uint8_t c) {
  return c >= 0x20 && c != 0x7F &&
         std::string_view("\"*+,./:;<=>?[\\]|").find(static_cast<char>(c)) == std::string_view::npos;
}

// One part of an 8.3 name (the 8 name bytes or the 3 of the extension): legal characters, blanks
// only as padding at its end. from_byte skips bytes that were checked already.
bool ValidNamePart(const std::byte* e, std::size_t from, std::size_t to, std::size_t from_byte) {
  bool padding = false;
  for (std::size_t i = from; i < to; ++i) {
    const std::uint8_t c = Byte(e, i);
    if (c == ' ') {
      padding = true;
    } else if (padding || (i >= from_byte && !ValidNameByte(c))) {
      return false;
    }
  }
  return true;
}

Slot ReadShort(const std::byte* e, const EntryBounds& bounds, bool deleted) {
  Slot slot;
  const std::uint8_t attr = Byte(e, 11);
  // Reserved bits, or a volume label: no entry of a folder's directory.
  if ((attr & 0xC8) != 0) return slot;
  const std::uint8_t first = Byte(e, 0);
  if (!deleted && (first == ' ' || (first != 0x05 && !ValidNameByte(first)))) return slot;
  if (!ValidNamePart(e, 0, 8, 1) || !ValidNamePart(e, 8, 11, 8)) return slot;
  if (Byte(e, 13) > 199 || !ValidTime(Word(e, 14)) || !ValidDate(Word(e, 16)) || !ValidDate(Word(e, 18)) ||
      !ValidTime(Word(e, 22)) || !ValidDate(Word(e, 24)))
    return slot;
  const std::uint16_t high = Word(e, 20);
  if (!bounds.fat32 && high != 0) return slot;
  const std::uint32_t cluster = bounds.fat32 ? std::uint32_t{high} << 16 | Word(e, 26) : Word(e, 26);
  const std::uint32_t size = static_cast<std::uint32_t>(Word(e, 28)) | static_cast<std::uint32_t>(Word(e, 30)) << 16;
  if (cluster == 1 || cluster > bounds.max_cluster) return slot;
  if ((attr & kDirectoryAttribute) != 0) {
    if (size != 0 || (!deleted && cluster == 0)) return slot;
  } else if (size > bounds.max_size || (!deleted && size != 0 && cluster == 0)) {
    return slot;
  }
  slot.kind = SlotKind::kShort;
  slot.deleted = deleted;
  slot.first_cluster = cluster;
  return slot;
}

Slot ReadPart(const std::byte* e, bool deleted) {
  Slot slot;
  if (Byte(e, 12) != 0 || Word(e, 26) != 0) return slot;
  if (!deleted) {
    const std::uint8_t sequence = Byte(e, 0);
    if ((sequence & 0xA0) != 0) return slot;
    slot.ordinal = sequence & 0x1F;
    slot.last_part = (sequence & kLastPartFlag) != 0;
    if (slot.ordinal == 0 || slot.ordinal > kMaxOrdinal) return slot;
  }
  // Characters, then the terminator and padding (0xFFFF, or zeros as some systems write it).
  bool ended = false;
  for (const std::size_t at : kUnitOffsets) {
    const std::uint16_t unit = Word(e, at);
    if (ended) {
      if (unit != 0xFFFF && unit != 0) return slot;
    } else if (unit == 0) {
      ended = true;
    } else if (unit == 0xFFFF || unit < 0x20) {
      return slot;
    }
  }
  // Only the part that holds the end of a name can end early.
  if (ended && !deleted && !slot.last_part) return slot;
  slot.kind = SlotKind::kPart;
  slot.terminated = ended;
  slot.deleted = deleted;
  slot.checksum = Byte(e, 13);
  return slot;
}

Slot Classify(const std::byte* e, const EntryBounds& bounds) {
  const std::uint8_t first = Byte(e, 0);
  if (first == 0) {
    for (std::size_t i = 1; i < kDirectoryEntrySize; ++i)
      if (Byte(e, i) != 0) return {};
    return {.kind = SlotKind::kEnd};
  }
  const bool deleted = first == kDeletedMark;
  if (Byte(e, 11) == kLongNameAttribute) return ReadPart(e, deleted);
  return ReadShort(e, bounds, deleted);
}

char16_t Upper(char16_t unit) {
  return unit >= u'a' && unit <= u'z' ? static_cast<char16_t>(unit - u'a' + u'A') : unit;
}

// The characters of a part up to the end of its name.
std::u16string_view PartText(const std::array<char16_t, 13>& units) {
  const std::u16string_view all(units.data(), units.size());
  return all.substr(0, std::min(all.find(u'\0'), all.size()));
}

// Whether one 8.3 character can stand for one long-name character (upper case; characters outside
// ASCII become whatever the code page makes of them, so they are not compared).
bool SameCharacter(std::byte short_byte, char16_t unit) {
  const auto c = static_cast<char16_t>(std::to_integer<std::uint8_t>(short_byte));
  return unit >= 0x80 || c >= 0x80 || Upper(unit) == c || (c == '_' && unit > ' ');
}

// The 8.3 extension is the first three characters after the long name's last dot; the part that
// ends the name tells it when it holds that dot.
bool ExtensionFits(const std::array<char16_t, 13>& name_end, const std::array<std::byte, 11>& name11) {
  const std::u16string_view text = PartText(name_end);
  const std::size_t dot = text.rfind(u'.');
  if (dot == std::u16string_view::npos) return true;
  std::u16string extension;
  for (const char16_t unit : text.substr(dot + 1))
    if (unit != u' ' && extension.size() < 3) extension.push_back(unit);
  for (std::size_t i = 0; i < 3; ++i) {
    const std::byte stored = name11[8 + i];
    if (i >= extension.size()) {
      if (stored != std::byte{' '}) return false;
    } else if (!SameCharacter(stored, extension[i])) {
      return false;
    }
  }
  return true;
}

// The 8.3 name begins with the long name's characters, blanks and dots left out, up to its "~"
// (the first byte of a deleted entry aside).
bool BasisFits(const std::array<char16_t, 13>& name_start, const std::array<std::byte, 11>& name11, bool deleted) {
  std::u16string basis;
  for (const char16_t unit : PartText(name_start))
    if (unit != u' ' && unit != u'.') basis.push_back(unit);
  for (std::size_t i = deleted ? 1 : 0; i < 8 && i < basis.size(); ++i) {
    const std::byte stored = name11[i];
    if (stored == std::byte{'~'} || stored == std::byte{' '}) break;
    if (!SameCharacter(stored, basis[i])) return false;
  }
  return true;
}

// A full part that ends with the 8.3 entry's extension ends its name: the name begins with it.
bool EndsWithExtension(const std::array<char16_t, 13>& units, const std::array<std::byte, 11>& name11) {
  std::size_t length = 0;
  while (length < 3 && name11[8 + length] != std::byte{' '}) ++length;
  if (length == 0) return false;
  const std::u16string_view text = PartText(units);
  if (text.size() < length + 1 || text[text.size() - length - 1] != u'.') return false;
  for (std::size_t i = 0; i < length; ++i)
    if (!SameCharacter(name11[8 + i], text[text.size() - length + i])) return false;
  return true;
}

// The 13 characters of a long-name part as stored.
std::array<char16_t, 13> PartUnits(const std::byte* entry) {
  std::array<char16_t, 13> units{};
  for (std::size_t i = 0; i < units.size(); ++i) units[i] = static_cast<char16_t>(Word(entry, kUnitOffsets[i]));
  return units;
}

// Long-name parts met one after another at an edge of the cluster. The ordinal kept is the one of
// the part next to the boundary: the first part at the start, the last at the end.
struct EdgeRun {
  bool at_start = false;
  NameEdge edge;
  bool mixed = false;  // parts of more than one name

  void Add(const Slot& slot, const std::byte* entry) {
    const std::array<char16_t, 13> units = PartUnits(entry);
    if (edge.parts == 0) {
      edge.checksum = slot.checksum;
      edge.deleted = slot.deleted;
      edge.furthest = units;
    } else if (edge.checksum != slot.checksum || edge.deleted != slot.deleted) {
      mixed = true;
    }
    if (edge.parts == 0 || !at_start) edge.ordinal = slot.deleted ? 0 : slot.ordinal;
    if (edge.parts < 0xFF) ++edge.parts;
    edge.nearest = units;
  }
  NameEdge Result() const { return mixed ? NameEdge{} : edge; }
};

// The number a name ends in, and what comes before it: files written one after another are often
// numbered so ("IMG_0041.JPG", "Beach 012 sunset.jpg").
NameKey KeyOf(std::u16string_view name) {
  NameKey key;
  std::size_t end = name.size();
  while (end > 0 && !(name[end - 1] >= u'0' && name[end - 1] <= u'9')) --end;
  std::size_t begin = end;
  while (begin > 0 && name[begin - 1] >= u'0' && name[begin - 1] <= u'9' && end - begin < 9) --begin;
  if (begin == end) return key;
  for (std::size_t i = begin; i < end; ++i) key.number = key.number * 10 + (name[i] - u'0');
  std::uint64_t hash = 14695981039346656037ULL;  // FNV-1a over the upper-cased prefix
  for (std::size_t i = 0; i < begin; ++i) hash = (hash ^ Upper(name[i])) * 1099511628211ULL;
  key.prefix = hash;
  key.known = true;
  return key;
}

// The name an 8.3 entry shows without a long name; a deleted entry's lost first byte is "?".
std::u16string ShortText(const std::byte* e, bool deleted) {
  std::u16string text;
  for (std::size_t i = 0; i < 11; ++i) {
    const std::uint8_t c = Byte(e, i);
    if (i == 8 && c != ' ') text.push_back(u'.');
    if (c != ' ') text.push_back(i == 0 && deleted ? u'?' : static_cast<char16_t>(c));
  }
  return text;
}

// Walks the entries of a directory cluster from `first_index`. strict: the continuation test, any
// entry that fails it fails the cluster; otherwise such an entry only breaks the names around it.
class FactsReader {
 public:
  FactsReader(std::span<const std::byte> bytes, std::uint32_t cluster, const EntryBounds& bounds,
              std::size_t first_index, bool strict)
      : bytes_(bytes), bounds_(bounds), first_index_(first_index), strict_(strict) {
    facts_.cluster = cluster;
    leading_.at_start = true;
  }

  std::optional<DirectoryClusterFacts> Read() {
    const std::size_t count = bytes_.size() / kDirectoryEntrySize;
    for (std::size_t index = first_index_; index < count; ++index) {
      const std::byte* e = bytes_.data() + index * kDirectoryEntrySize;
      const Slot slot = Classify(e, bounds_);
      if (!Fits(slot, e, index)) {
        if (strict_) return std::nullopt;
        BreakNames();
        continue;
      }
      if (slot.kind == SlotKind::kEnd) {
        ended_ = true;
        BreakNames();
      } else if (slot.kind == SlotKind::kPart) {
        AddPart(slot, e, index);
      } else if (slot.kind == SlotKind::kShort) {
        AddShort(slot, e, index);
      }
    }
    if (strict_ && names_ == 0) return std::nullopt;
    facts_.full = !ended_;
    if (seen_short_ && leading_cut_ && !leading_begins_ && first_index_ == 0) {
      facts_.head = leading_.Result();
      facts_.head_may_begin_name = leading_may_begin_;
    }
    if (facts_.full && seen_short_) facts_.tail = trailing_.Result();
    return std::move(facts_);
  }

 private:
  static constexpr int kNoName = -1;

  bool Fits(const Slot& slot, const std::byte* e, std::size_t index) const {
    if (slot.kind == SlotKind::kInvalid) return false;
    if (ended_) return slot.kind == SlotKind::kEnd;
    if (slot.kind == SlotKind::kEnd) return live_next_ == kNoName;
    if (slot.kind == SlotKind::kShort) {
      return live_next_ == kNoName ||
             (live_next_ == 0 && !slot.deleted && ShortNameChecksum(std::span(e, 11)) == live_checksum_);
    }
    if (slot.deleted) return live_next_ == kNoName;
    if (live_next_ != kNoName) return !slot.last_part && slot.ordinal == live_next_ && slot.checksum == live_checksum_;
    // A part in use that does not begin its name continues one from the cluster before.
    return slot.last_part || index == first_index_;
  }

  void BreakNames() {
    live_next_ = kNoName;
    trailing_ = EdgeRun{};
    run_.clear();
    if (!seen_short_) leading_cut_ = false;
  }

  void AddPart(const Slot& slot, const std::byte* e, std::size_t index) {
    if (run_.empty()) run_begins_name_ = index != first_index_;
    if (!slot.deleted) {
      if (live_next_ == kNoName && slot.last_part) run_begins_name_ = true;
      live_next_ = slot.ordinal - 1;
      live_checksum_ = slot.checksum;
    }
    if (index == first_index_) {
      // Parts in use tell by their ordinal whether they begin their name; a deleted part does when
      // it holds the end of its name, and may either way when it is full.
      leading_cut_ = slot.deleted ? !slot.terminated : !slot.last_part;
      leading_may_begin_ = slot.deleted && !slot.terminated;
      if (slot.deleted) run_begins_name_ = slot.terminated;
    }
    if (!seen_short_) leading_.Add(slot, e);
    trailing_.Add(slot, e);
    run_.push_back(e);
  }

  void AddShort(const Slot& slot, const std::byte* e, std::size_t index) {
    // A full deleted part at the start that ends with this entry's extension ends its name.
    if (!run_.empty() && !run_begins_name_ && leading_may_begin_ && !seen_short_) {
      std::array<std::byte, 11> name11{};
      std::copy_n(e, 11, name11.begin());
      run_begins_name_ = EndsWithExtension(PartUnits(run_.front()), name11);
    }
    // The entry's whole name: its long name when all its parts stand here, else its 8.3 name.
    std::u16string name;
    bool whole = true;
    if (run_.empty()) {
      name = ShortText(e, slot.deleted);
      // A numeric tail ("~1") stands for a long name whose parts are elsewhere.
      whole = name.find(u'~') == std::u16string::npos;
    } else if (run_begins_name_) {
      for (auto part = run_.rbegin(); part != run_.rend(); ++part)
        for (const std::size_t at : kUnitOffsets) {
          const auto unit = static_cast<char16_t>(Word(*part, at));
          if (unit == 0) break;
          name.push_back(unit);
        }
    } else {
      whole = false;
    }
    if (whole) {
      const NameKey key = KeyOf(name);
      if (!first_whole_seen_) facts_.first_name = key;
      first_whole_seen_ = true;
      facts_.last_name = key;
    }
    if (!seen_short_) {
      seen_short_ = true;
      leading_begins_ = !run_.empty() && run_begins_name_;
      facts_.starts_with_short = index == first_index_;
      std::copy_n(e, 11, facts_.first_short.begin());
      facts_.first_short_deleted = slot.deleted;
      facts_.first_time = Word(e, 22);
      facts_.first_date = Word(e, 24);
    }
    ++names_;
    if (slot.first_cluster != 0) facts_.files.push_back(slot.first_cluster);
    live_next_ = kNoName;
    trailing_ = EdgeRun{};
    run_.clear();
  }

  std::span<const std::byte> bytes_;
  const EntryBounds& bounds_;
  std::size_t first_index_;
  bool strict_;
  DirectoryClusterFacts facts_;
  bool ended_ = false;
  bool seen_short_ = false;
  bool first_whole_seen_ = false;
  std::size_t names_ = 0;
  // The name whose parts are in use is being read: the ordinal its next part must carry (0: its
  // 8.3 entry comes next; kNoName: no such name) and its checksum.
  int live_next_ = kNoName;
  std::uint8_t live_checksum_ = 0;
  // The long-name parts read since the last 8.3 entry, and whether the first of them begins its
  // name (rather than going on with one cut at the cluster's start).
  std::vector<const std::byte*> run_;
  bool run_begins_name_ = true;
  EdgeRun leading_;
  bool leading_cut_ = true;  // the parts at the start go on with a name cut by the boundary
  bool leading_may_begin_ = false;
  bool leading_begins_ = false;  // a full deleted part at the start turned out to end its name
  EdgeRun trailing_;
};

// Whole entries only.
std::span<const std::byte> Entries(std::span<const std::byte> bytes) {
  return bytes.first(bytes.size() - bytes.size() % kDirectoryEntrySize);
}

}  // namespace

std::optional<DirectoryClusterFacts> ReadContinuationCluster(std::span<const std::byte> cluster_bytes,
                                                             std::uint32_t cluster, const EntryBounds& bounds) {
  const std::span<const std::byte> entries = Entries(cluster_bytes);
  // Most clusters hold file data, and their first entry sends them away; a cluster that begins
  // with the end marker names nothing.
  if (entries.empty() || Byte(entries.data(), 0) == 0) return std::nullopt;
  return FactsReader(entries, cluster, bounds, 0, true).Read();
}

DirectoryClusterFacts ReadFolderClusterFacts(std::span<const std::byte> cluster_bytes, std::uint32_t cluster,
                                             const EntryBounds& bounds) {
  return *FactsReader(Entries(cluster_bytes), cluster, bounds, 2, false).Read();
}

bool NameContinues(const DirectoryClusterFacts& before, const DirectoryClusterFacts& after) {
  const NameEdge& tail = before.tail;
  const NameEdge& head = after.head;
  if (tail.parts == 0 || !before.full || !ExtensionFits(tail.furthest, after.first_short)) return false;
  if (head.parts > 0) {
    if (head.deleted != tail.deleted || head.checksum != tail.checksum) return false;
    if (tail.parts + head.parts > kMaxOrdinal) return false;
    if (!tail.deleted) return tail.ordinal == head.ordinal + 1;
    return after.first_short_deleted && DeletedLongNameFits(after.first_short, tail.checksum, head.nearest[0]);
  }
  if (tail.deleted != after.first_short_deleted || !BasisFits(tail.nearest, after.first_short, tail.deleted))
    return false;
  if (!tail.deleted) return tail.ordinal == 1 && ShortNameChecksum(after.first_short) == tail.checksum;
  return DeletedLongNameFits(after.first_short, tail.checksum, tail.nearest[0]);
}

}  // namespace pellora
