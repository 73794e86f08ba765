// The end of an ISO media file (MP4, MOV, 3GP, M4A, HEIC/HEIF/AVIF, CR3): its top-level boxes, one
// after the other, to the last one; 64-bit sizes; the media data before or after the movie box.

#include <algorithm>
#include <array>
#include <string>

#include "carving/end_finder.hpp"

namespace pellora {

namespace {

constexpr int kMaxBoxes = 1 << 20;

// The boxes that stand at the top of such a file. A box of another type, or a second file type box
// (the start of the next file), ends the walk.
constexpr std::array<std::string_view, 19> kTopLevelTypes = {"ftyp", "styp", "moov", "mdat", "free", "skip", "wide",
                                                             "uuid", "meta", "pdin", "moof", "mfra", "sidx", "ssix",
                                                             "prft", "emsg", "udta", "pnot", "PICT"};

bool IsTopLevelType(std::span<const std::byte> type) {
  if (type.size() != 4) return false;
  const std::string_view text(reinterpret_cast<const char*>(type.data()), 4);
  return std::find(kTopLevelTypes.begin(), kTopLevelTypes.end(), text) != kTopLevelTypes.end();
}

// A file without a movie, metadata or fragment box has nothing that says what its media data is.
bool Describes(std::string_view type) { return type == "moov" || type == "meta" || type == "moof"; }

}  // namespace

bool LooksLikeIsoMedia(std::span<const std::byte> head) {
  if (head.size() < 8 || !IsTopLevelType(head.subspan(4, 4))) return false;
  const std::uint32_t size = (std::to_integer<std::uint32_t>(head[0]) << 24) |
                             (std::to_integer<std::uint32_t>(head[1]) << 16) |
                             (std::to_integer<std::uint32_t>(head[2]) << 8) | std::to_integer<std::uint32_t>(head[3]);
  return size == 0 || size == 1 || size >= 8;
}

FileEnd FindIsoMediaEnd(FileBytes& bytes) {
  std::uint64_t at = 0;
  bool described = false;
  for (int boxes = 0;; ++boxes) {
    if (boxes == kMaxBoxes) return std::nullopt;
    // A walk that runs into the limit cannot tell the file's end from more boxes past it.
    if (at >= bytes.Limit()) return std::nullopt;
    const std::span<const std::byte> header = bytes.Span(at, 8);
    if (header.empty() || !IsTopLevelType(header.subspan(4, 4))) break;
    const std::string type(reinterpret_cast<const char*>(header.data()) + 4, 4);
    if (type == "ftyp" && at != 0) break;
    const auto size32 = bytes.Be32(at);
    std::uint64_t size = *size32;
    if (size == 1) {
      const auto size64 = bytes.Be64(at + 8);
      if (!size64 || *size64 < 16) return std::nullopt;
      size = *size64;
    } else if (size == 0) {
      return std::nullopt;  // "to the end of the file": the one end a structure cannot give
    } else if (size < 8) {
      break;
    }
    if (!bytes.Contains(at, size)) return std::nullopt;
    described = described || Describes(type);
    at += size;
  }
  if (!described || at == 0) return std::nullopt;
  return at;
}

}  // namespace pellora
