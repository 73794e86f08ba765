// The end of an Ogg file: its pages, each checked by its CRC, to the page that ends the last of its
// logical streams; a chained stream that begins right after goes on. The first packet of each
// stream names its codec: a file with a video stream is a video, one of sound alone a sound file.

#include <array>
#include <set>

#include "carving/end_finder.hpp"

namespace pellora {

namespace {

constexpr std::uint8_t kBeginsStream = 0x02;
constexpr std::uint8_t kEndsStream = 0x04;
constexpr std::uint64_t kMaxPages = 1ull << 26;
constexpr std::size_t kMaxLogicalStreams = 256;

std::uint32_t OggCrc(std::uint32_t crc, std::span<const std::byte> bytes) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n << 24;
      for (int i = 0; i < 8; ++i) c = (c & 0x80000000u) != 0 ? (c << 1) ^ 0x04C11DB7u : c << 1;
      t[n] = c;
    }
    return t;
  }();
  for (const std::byte b : bytes) crc = (crc << 8) ^ table[((crc >> 24) ^ std::to_integer<std::uint32_t>(b)) & 0xFF];
  return crc;
}

enum class Codec { kOther, kAudio, kVideo };

// The identification headers that begin a stream's first packet.
constexpr std::array<std::pair<std::string_view, Codec>, 9> kCodecs = {{
    {std::string_view("\x01vorbis", 7), Codec::kAudio},
    {"OpusHead", Codec::kAudio},
    {"\x7F"
     "FLAC",
     Codec::kAudio},
    {"Speex   ", Codec::kAudio},
    {"\x80theora", Codec::kVideo},
    {"\x80"
     "daala",
     Codec::kVideo},
    {"OVP80", Codec::kVideo},
    {std::string_view("BBCD\0", 5), Codec::kVideo},
    {std::string_view("\x01video\0\0\0", 9), Codec::kVideo},
}};

struct Page {
  std::uint8_t flags = 0;
  std::uint32_t serial = 0;
  std::uint64_t length = 0;
  Codec codec = Codec::kOther;  // of a page that begins a stream
};

// The page at `at`, when its header is whole and its CRC holds.
std::optional<Page> ReadPage(FileBytes& bytes, std::uint64_t at) {
  const std::span<const std::byte> header = bytes.Span(at, 27);
  if (header.empty() || !StartsWith(header, "OggS") || header[4] != std::byte{0}) return std::nullopt;
  const auto segments = std::to_integer<std::size_t>(header[26]);
  const std::span<const std::byte> table = bytes.Span(at + 27, segments);
  if (table.size() != segments) return std::nullopt;
  std::uint64_t length = 27 + segments;
  for (const std::byte lacing : table) length += std::to_integer<std::uint64_t>(lacing);
  const std::span<const std::byte> page = bytes.Span(at, static_cast<std::size_t>(length));
  if (page.empty()) return std::nullopt;
  std::uint32_t crc = OggCrc(0, page.first(22));
  constexpr std::array<std::byte, 4> kZeros{};
  crc = OggCrc(crc, kZeros);
  crc = OggCrc(crc, page.subspan(26));
  const std::uint32_t stored =
      std::to_integer<std::uint32_t>(page[22]) | (std::to_integer<std::uint32_t>(page[23]) << 8) |
      (std::to_integer<std::uint32_t>(page[24]) << 16) | (std::to_integer<std::uint32_t>(page[25]) << 24);
  if (crc != stored) return std::nullopt;
  Page result;
  result.flags = std::to_integer<std::uint8_t>(page[5]);
  result.serial = std::to_integer<std::uint32_t>(page[14]) | (std::to_integer<std::uint32_t>(page[15]) << 8) |
                  (std::to_integer<std::uint32_t>(page[16]) << 16) | (std::to_integer<std::uint32_t>(page[17]) << 24);
  result.length = length;
  if ((result.flags & kBeginsStream) != 0) {
    const std::span<const std::byte> packet = page.subspan(27 + segments);
    for (const auto& [identification, codec] : kCodecs)
      if (StartsWith(packet, identification)) result.codec = codec;
  }
  return result;
}

}  // namespace

bool LooksLikeOgg(std::span<const std::byte> head) { return StartsWith(head, std::string_view("OggS\0\x02", 6)); }

FormatEnd FindOggEndAndType(FileBytes& bytes) {
  std::set<std::uint32_t> open;
  bool audio = false;
  bool video = false;
  const auto found = [&](FileEnd end) -> FormatEnd {
    return {end, video ? std::string_view("OGV") : audio ? std::string_view("OGG") : std::string_view()};
  };
  std::uint64_t at = 0;
  for (std::uint64_t pages = 0; pages < kMaxPages; ++pages) {
    const auto page = ReadPage(bytes, at);
    if (!page) return found(std::nullopt);  // cut short or damaged before its streams ended
    if ((page->flags & kBeginsStream) != 0) {
      if (!open.insert(page->serial).second || open.size() > kMaxLogicalStreams) return found(std::nullopt);
      audio = audio || page->codec == Codec::kAudio;
      video = video || page->codec == Codec::kVideo;
    } else if (open.count(page->serial) == 0) {
      return found(std::nullopt);
    }
    at += page->length;
    if ((page->flags & kEndsStream) != 0) open.erase(page->serial);
    if (!open.empty()) continue;
    const auto next = ReadPage(bytes, at);
    if (!next || (next->flags & kBeginsStream) == 0) return found(at);
  }
  return found(std::nullopt);
}

FileEnd FindOggEnd(FileBytes& bytes) { return FindOggEndAndType(bytes).end; }

}  // namespace pellora
