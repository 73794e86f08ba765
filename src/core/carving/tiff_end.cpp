// The end of a TIFF and of the raws built on it (CR2, NEF, ARW, DNG, ORF, RW2, PEF): the furthest
// byte that its IFDs, their values, SubIFDs, Exif and GPS IFDs, strips, tiles and JPEG previews
// reach; and which raw it is, from its header and the tags the same walk reads.

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <vector>

#include "carving/end_finder.hpp"

namespace pellora {

namespace {

constexpr int kMaxIfds = 512;
constexpr int kMaxDepth = 4;
constexpr std::uint32_t kMaxEntries = 4096;
constexpr std::uint32_t kMaxArray = 1 << 20;

constexpr std::uint16_t kStripOffsets = 273;
constexpr std::uint16_t kStripByteCounts = 279;
constexpr std::uint16_t kTileOffsets = 324;
constexpr std::uint16_t kTileByteCounts = 325;
constexpr std::uint16_t kSubIfds = 330;
constexpr std::uint16_t kJpegOffset = 513;
constexpr std::uint16_t kJpegLength = 514;
constexpr std::uint16_t kExifIfd = 34665;
constexpr std::uint16_t kGpsIfd = 34853;
constexpr std::uint16_t kInteropIfd = 40965;
constexpr std::uint16_t kPhotometric = 262;
constexpr std::uint16_t kMake = 271;
constexpr std::uint16_t kDngVersion = 50706;
// Sensor data as it comes off the colour filter array: what makes a TIFF a raw.
constexpr std::uint32_t kColourFilterArray = 32803;
// Enough of the Make text to tell the makers apart.
constexpr std::size_t kMakeBytes = 32;

std::uint32_t TypeSize(std::uint16_t type) {
  switch (type) {
    case 1:
    case 2:
    case 6:
    case 7:
      return 1;  // BYTE, ASCII, SBYTE, UNDEFINED
    case 3:
    case 8:
      return 2;  // SHORT, SSHORT
    case 4:
    case 9:
    case 11:
    case 13:
      return 4;  // LONG, SLONG, FLOAT, IFD
    case 5:
    case 10:
    case 12:
      return 8;  // RATIONAL, SRATIONAL, DOUBLE
    default:
      return 0;
  }
}

class TiffWalk {
 public:
  TiffWalk(FileBytes& bytes, bool little) : bytes_(bytes), little_(little) {}

  // The IFD at offset and, when follow_next, the IFDs chained after it.
  bool Walk(std::uint64_t offset, int depth, bool follow_next) {
    if (depth > kMaxDepth) return false;
    while (offset != 0) {
      if (!seen_.insert(offset).second || ++ifds_ > kMaxIfds) return false;  // a loop of offsets
      std::uint64_t next = 0;
      if (!Ifd(offset, depth, next)) return false;
      if (!follow_next) break;
      offset = next;
    }
    return true;
  }

  std::uint64_t end() const { return end_; }
  std::uint64_t covered() const { return covered_; }

  // What the IFDs read whole so far say of the camera's file.
  struct Facts {
    bool read = false;  // IFD0 was read whole
    bool dng = false;   // a DNGVersion tag
    bool colour_filter_array = false;
    std::string make;  // IFD0's Make
  };
  const Facts& facts() const { return facts_; }

 private:
  struct Entry {
    std::uint16_t tag;
    std::uint16_t type;
    std::uint32_t count;
    std::uint64_t values;  // where the values are: in the entry itself when they fit in 4 bytes
  };

  std::optional<std::uint16_t> U16(std::uint64_t at) { return little_ ? bytes_.Le16(at) : bytes_.Be16(at); }
  std::optional<std::uint32_t> U32(std::uint64_t at) { return little_ ? bytes_.Le32(at) : bytes_.Be32(at); }

  bool Extend(std::uint64_t offset, std::uint64_t length) {
    if (!bytes_.Contains(offset, length)) return false;
    end_ = std::max(end_, offset + length);
    covered_ += length;
    return true;
  }

  // The SHORT or LONG values of an entry.
  std::optional<std::vector<std::uint64_t>> Numbers(const Entry& entry) {
    if ((entry.type != 3 && entry.type != 4 && entry.type != 13) || entry.count > kMaxArray) return std::nullopt;
    std::vector<std::uint64_t> numbers;
    numbers.reserve(entry.count);
    for (std::uint32_t i = 0; i < entry.count; ++i) {
      std::optional<std::uint32_t> value;
      if (entry.type == 3) {
        value = U16(entry.values + 2ull * i);
      } else {
        value = U32(entry.values + 4ull * i);
      }
      if (!value) return std::nullopt;
      numbers.push_back(*value);
    }
    return numbers;
  }

  bool Blocks(const std::vector<std::uint64_t>& offsets, const std::vector<std::uint64_t>& lengths) {
    if (offsets.size() != lengths.size()) return false;
    for (std::size_t i = 0; i < offsets.size(); ++i)
      if (lengths[i] == 0 || !Extend(offsets[i], lengths[i])) return false;
    return true;
  }

  // The text of an ASCII entry, up to its first NUL and at most kMakeBytes.
  std::string Text(const Entry& entry) {
    const std::span<const std::byte> bytes =
        bytes_.Span(entry.values, static_cast<std::size_t>(std::min<std::uint64_t>(entry.count, kMakeBytes)));
    std::string text;
    for (const std::byte b : bytes) {
      if (b == std::byte{0}) break;
      text.push_back(static_cast<char>(b));
    }
    return text;
  }

  bool Ifd(std::uint64_t offset, int depth, std::uint64_t& next) {
    const auto count = U16(offset);
    if (!count || *count == 0 || *count > kMaxEntries) return false;
    const std::uint64_t table_bytes = 2 + 12ull * *count;
    if (!Extend(offset, table_bytes + 4)) return false;

    std::vector<std::uint64_t> strips, strip_lengths, tiles, tile_lengths, children;
    std::optional<std::uint64_t> jpeg, jpeg_length;
    Facts seen;
    for (std::uint32_t i = 0; i < *count; ++i) {
      const std::uint64_t at = offset + 2 + 12ull * i;
      const auto tag = U16(at);
      const auto type = U16(at + 2);
      const auto n = U32(at + 4);
      if (!tag || !type || !n) return false;
      const std::uint32_t size = TypeSize(*type);
      if (size == 0) return false;
      const std::uint64_t value_bytes = std::uint64_t{*n} * size;
      Entry entry{*tag, *type, *n, at + 8};
      if (value_bytes > 4) {
        const auto values_at = U32(at + 8);
        if (!values_at || !Extend(*values_at, value_bytes)) return false;
        entry.values = *values_at;
      }
      std::vector<std::uint64_t>* list = nullptr;
      switch (*tag) {
        case kStripOffsets:
          list = &strips;
          break;
        case kStripByteCounts:
          list = &strip_lengths;
          break;
        case kTileOffsets:
          list = &tiles;
          break;
        case kTileByteCounts:
          list = &tile_lengths;
          break;
        case kSubIfds:
          list = &children;
          break;
        default:
          break;
      }
      if (list != nullptr) {
        auto numbers = Numbers(entry);
        if (!numbers) return false;
        *list = std::move(*numbers);
        continue;
      }
      if (*tag == kDngVersion) seen.dng = true;
      if (*tag == kMake && *type == 2 && ifds_ == 1) seen.make = Text(entry);
      if (*tag == kPhotometric) {
        const auto numbers = Numbers(entry);
        seen.colour_filter_array = numbers && numbers->size() == 1 && numbers->front() == kColourFilterArray;
      }
      if (*tag == kJpegOffset || *tag == kJpegLength || *tag == kExifIfd || *tag == kGpsIfd || *tag == kInteropIfd) {
        const auto numbers = Numbers(entry);
        if (!numbers || numbers->size() != 1) return false;
        if (*tag == kJpegOffset)
          jpeg = numbers->front();
        else if (*tag == kJpegLength)
          jpeg_length = numbers->front();
        else
          children.push_back(numbers->front());
      }
    }
    if (!Blocks(strips, strip_lengths) || !Blocks(tiles, tile_lengths)) return false;
    if (jpeg.has_value() != jpeg_length.has_value()) return false;
    if (jpeg && (*jpeg_length == 0 || !Extend(*jpeg, *jpeg_length))) return false;
    // The IFD was read whole: what it says of the file counts.
    facts_.read = true;
    facts_.dng = facts_.dng || seen.dng;
    facts_.colour_filter_array = facts_.colour_filter_array || seen.colour_filter_array;
    if (!seen.make.empty()) facts_.make = std::move(seen.make);
    for (const std::uint64_t child : children)
      if (!Walk(child, depth + 1, false)) return false;
    const auto next_ifd = U32(offset + table_bytes);
    if (!next_ifd) return false;
    next = *next_ifd;
    return true;
  }

  FileBytes& bytes_;
  bool little_;
  std::set<std::uint64_t> seen_;
  int ifds_ = 0;
  std::uint64_t end_ = 0;
  std::uint64_t covered_ = 0;
  Facts facts_;
};

// The raw a TIFF is: DNG by its version tag (whatever camera wrote it); ORF, RW2 and CR2 by the
// header their makers give them; NEF, ARW and PEF by the maker of a file that holds colour filter
// array data. A TIFF walked whole that holds no such data is a picture, whatever raw's signature
// its first tag resembles. Empty: a raw the walk cannot tell, or a walk that stopped too soon.
std::string_view TiffType(std::span<const std::byte> header, const TiffWalk::Facts& facts, bool walked_whole) {
  if (!facts.read) return {};
  if (facts.dng) return "DNG";
  if (StartsWith(header, "IIRO") || StartsWith(header, "IIRS") || StartsWith(header, "MMOR")) return "ORF";
  if (StartsWith(header, std::string_view("IIU\0", 4))) return "RW2";
  if (StartsWith(header, std::string_view("CR\x02", 3), 8)) return "CR2";
  if (!facts.colour_filter_array) return walked_whole ? "TIF" : std::string_view();
  const auto made_by = [&facts](std::string_view maker) { return facts.make.starts_with(maker); };
  if (made_by("NIKON")) return "NEF";
  if (made_by("SONY")) return "ARW";
  if (made_by("PENTAX") || made_by("RICOH")) return "PEF";
  return {};
}

}  // namespace

bool LooksLikeTiff(std::span<const std::byte> head) {
  return StartsWith(head, std::string_view("II*\0", 4)) || StartsWith(head, std::string_view("MM\0*", 4)) ||
         StartsWith(head, "IIRO") || StartsWith(head, "IIRS") || StartsWith(head, "MMOR") ||
         StartsWith(head, std::string_view("IIU\0", 4));
}

FormatEnd FindTiffEndAndType(FileBytes& bytes) {
  const std::span<const std::byte> first_bytes = bytes.Span(0, 12);
  if (first_bytes.empty() || !LooksLikeTiff(first_bytes)) return {};
  std::array<std::byte, 12> header{};
  std::copy(first_bytes.begin(), first_bytes.end(), header.begin());
  const bool little = bytes.Equals(0, "II");
  const auto first = little ? bytes.Le32(4) : bytes.Be32(4);
  if (!first || *first < 8) return {};
  TiffWalk walk(bytes, little);
  // What the IFDs point at should make up most of the file: a few wild offsets in a damaged or
  // mistaken header must not claim everything up to them.
  const bool whole = walk.Walk(*first, 0, true) && walk.covered() >= walk.end() / 2;
  return {whole ? FileEnd(std::max<std::uint64_t>(walk.end(), 8)) : std::nullopt,
          TiffType(header, walk.facts(), whole)};
}

FileEnd FindTiffEnd(FileBytes& bytes) { return FindTiffEndAndType(bytes).end; }

}  // namespace pellora
