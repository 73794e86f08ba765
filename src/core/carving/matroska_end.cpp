// The end of a Matroska or WebM file: the EBML header, then the Segment whose size covers the rest;
// a Segment of unknown size ends after its last top-level element.

#include <algorithm>
#include <array>

#include "carving/end_finder.hpp"

namespace pellora {

namespace {

constexpr std::uint64_t kEbmlId = 0x1A45DFA3;
constexpr std::uint64_t kSegmentId = 0x18538067;
constexpr std::uint64_t kClusterId = 0x1F43B675;
constexpr int kMaxElements = 1 << 22;

constexpr std::array<std::uint64_t, 10> kSegmentChildren = {
    0x114D9B74,  // SeekHead
    0x1549A966,  // Info
    0x1654AE6B,  // Tracks
    kClusterId,  //
    0x1C53BB6B,  // Cues
    0x1043A770,  // Chapters
    0x1254C367,  // Tags
    0x1941A469,  // Attachments
    0xEC,        // Void
    0xBF,        // CRC-32
};

struct Element {
  std::uint64_t id = 0;
  std::uint64_t data = 0;             // offset of its data
  std::optional<std::uint64_t> size;  // none: unknown size
};

// A variable-length integer at `at`: its length from the leading zeros of its first byte.
std::optional<std::pair<std::uint64_t, int>> ReadVint(FileBytes& bytes, std::uint64_t at, int max_length,
                                                      bool keep_marker) {
  const auto first = bytes.U8(at);
  if (!first || *first == 0) return std::nullopt;
  int length = 1;
  while ((*first & (0x80 >> (length - 1))) == 0) ++length;
  if (length > max_length) return std::nullopt;
  std::uint64_t value = keep_marker ? *first : (*first & (0xFF >> length));
  for (int i = 1; i < length; ++i) {
    const auto next = bytes.U8(at + static_cast<std::uint64_t>(i));
    if (!next) return std::nullopt;
    value = (value << 8) | *next;
  }
  return std::pair{value, length};
}

std::optional<Element> ReadElement(FileBytes& bytes, std::uint64_t at) {
  const auto id = ReadVint(bytes, at, 4, true);
  if (!id) return std::nullopt;
  const auto size = ReadVint(bytes, at + static_cast<std::uint64_t>(id->second), 8, false);
  if (!size) return std::nullopt;
  Element element;
  element.id = id->first;
  element.data = at + static_cast<std::uint64_t>(id->second + size->second);
  // All value bits set means "unknown".
  const std::uint64_t unknown = (std::uint64_t{1} << (7 * size->second)) - 1;
  if (size->first != unknown) element.size = size->first;
  return element;
}

bool IsSegmentChild(std::uint64_t id) {
  return std::find(kSegmentChildren.begin(), kSegmentChildren.end(), id) != kSegmentChildren.end();
}

}  // namespace

bool LooksLikeMatroska(std::span<const std::byte> head) { return StartsWith(head, "\x1A\x45\xDF\xA3"); }

FileEnd FindMatroskaEnd(FileBytes& bytes) {
  const auto header = ReadElement(bytes, 0);
  if (!header || header->id != kEbmlId || !header->size || !bytes.Contains(header->data, *header->size))
    return std::nullopt;
  const std::uint64_t segment_at = header->data + *header->size;
  const auto segment = ReadElement(bytes, segment_at);
  if (!segment || segment->id != kSegmentId) return std::nullopt;
  std::optional<std::uint64_t> end;
  if (segment->size) {
    if (!bytes.Contains(segment->data, *segment->size)) return std::nullopt;
    end = segment->data + *segment->size;
  }
  // The children of the Segment: they fill a Segment of known size exactly (up to a child of
  // unknown size, a live recording's last cluster); a Segment of unknown size ends after them.
  std::uint64_t at = segment->data;
  bool clusters = false;
  for (int elements = 0;; ++elements) {
    if (elements == kMaxElements) return std::nullopt;
    if (end && at == *end) return end;
    if (!end && at >= bytes.Limit()) return std::nullopt;
    const auto child = ReadElement(bytes, at);
    if (!child || !IsSegmentChild(child->id)) {
      if (end || !clusters) return std::nullopt;
      return at;
    }
    clusters = clusters || child->id == kClusterId;
    if (!child->size) return end;  // a size cannot be followed past here: the Segment's own holds
    if (!bytes.Contains(child->data, *child->size)) return std::nullopt;
    at = child->data + *child->size;
    if (end && at > *end) return std::nullopt;
  }
}

}  // namespace pellora
