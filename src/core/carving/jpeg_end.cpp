// The end of a JPEG: markers up to each scan, the entropy-coded data to the next marker, and so on
// to EOI; the previews a multi-picture (MPF) file stores after it count as part of the file.
// Thumbnails inside Exif segments lie within their segment and are passed over with it; the video
// of a motion photo, stored right after the picture, belongs to the file too.

#include <cstring>
#include <vector>

#include "carving/end_finder.hpp"

namespace pellora {

namespace {

constexpr std::uint8_t kSoi = 0xD8;
constexpr std::uint8_t kEoi = 0xD9;
constexpr std::uint8_t kSos = 0xDA;
constexpr std::uint8_t kApp2 = 0xE2;
// A JPEG has a handful of segments; thousands mean we are reading something else.
constexpr int kMaxSegments = 100000;
constexpr std::uint32_t kMaxPictures = 64;

bool IsFrameMarker(std::uint8_t marker) {
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

bool IsStandalone(std::uint8_t marker) { return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7); }

// The offset of the marker that ends the entropy-coded data starting at `from`: an 0xFF that is not
// a stuffed 0xFF00, a restart marker or a fill byte before a marker.
std::optional<std::uint64_t> EndOfEntropyData(FileBytes& bytes, std::uint64_t from) {
  std::uint64_t at = from;
  for (;;) {
    const std::span<const std::byte> view = bytes.Upto(at);
    if (view.empty()) return std::nullopt;
    const void* found = std::memchr(view.data(), 0xFF, view.size());
    if (found == nullptr) {
      at += view.size();
      continue;
    }
    const std::uint64_t ff = at + static_cast<std::uint64_t>(static_cast<const std::byte*>(found) - view.data());
    const auto next = bytes.U8(ff + 1);
    if (!next) return std::nullopt;
    if (*next == 0x00 || (*next >= 0xD0 && *next <= 0xD7)) {
      at = ff + 2;
    } else if (*next == 0xFF) {
      at = ff + 1;  // a fill byte: the marker begins at the last 0xFF of the run
    } else {
      return ff;
    }
  }
}

// Where the pictures listed in an MPF segment end (the first picture, at offset 0, is the JPEG
// itself), or nullopt when the list cannot be read. base: the offset of the segment's TIFF header,
// against which MPF offsets are counted.
struct MpfPicture {
  std::uint64_t offset;
  std::uint64_t size;
};

std::optional<std::vector<MpfPicture>> ReadMpf(FileBytes& bytes, std::uint64_t base, std::uint64_t segment_end) {
  const bool little = bytes.Equals(base, "II*\0");
  if (!little && !bytes.Equals(base, "MM\0*")) return std::nullopt;
  auto u16 = [&](std::uint64_t at) { return little ? bytes.Le16(at) : bytes.Be16(at); };
  auto u32 = [&](std::uint64_t at) { return little ? bytes.Le32(at) : bytes.Be32(at); };
  const auto ifd = u32(base + 4);
  if (!ifd) return std::nullopt;
  const std::uint64_t ifd_at = base + *ifd;
  const auto count = u16(ifd_at);
  if (!count || ifd_at + 2 + 12ull * *count > segment_end) return std::nullopt;
  std::vector<MpfPicture> pictures;
  for (std::uint32_t i = 0; i < *count; ++i) {
    const std::uint64_t entry = ifd_at + 2 + 12ull * i;
    const auto tag = u16(entry);
    const auto entry_count = u32(entry + 4);
    const auto value = u32(entry + 8);
    if (!tag || !entry_count || !value) return std::nullopt;
    if (*tag != 0xB002) continue;  // MPEntry: 16 bytes per picture
    const std::uint32_t listed = *entry_count / 16;
    if (listed == 0 || listed > kMaxPictures || *entry_count % 16 != 0) return std::nullopt;
    const std::uint64_t list = base + *value;
    if (list + 16ull * listed > segment_end) return std::nullopt;
    for (std::uint32_t k = 0; k < listed; ++k) {
      const auto size = u32(list + 16ull * k + 4);
      const auto offset = u32(list + 16ull * k + 8);
      if (!size || !offset) return std::nullopt;
      if (*offset != 0) pictures.push_back({base + *offset, *size});
    }
  }
  return pictures;
}

// The length of the video a motion photo keeps right after its picture, or 0.
std::uint64_t AppendedVideo(FileBytes& bytes, std::uint64_t end) {
  FileBytes after = bytes.From(end);
  if (!LooksLikeIsoMedia(after.Upto(0, 512))) return 0;
  return FindIsoMediaEnd(after).value_or(0);
}

}  // namespace

bool LooksLikeJpeg(std::span<const std::byte> head) { return StartsWith(head, "\xFF\xD8\xFF"); }

FileEnd FindJpegEnd(FileBytes& bytes) {
  if (bytes.U8(0) != 0xFF || bytes.U8(1) != kSoi) return std::nullopt;
  std::uint64_t at = 2;
  bool frame = false;
  bool scan = false;
  std::vector<MpfPicture> pictures;
  for (int segments = 0; segments < kMaxSegments; ++segments) {
    if (bytes.U8(at) != 0xFF) return std::nullopt;
    while (bytes.U8(at + 1) == 0xFF) ++at;
    const auto marker = bytes.U8(at + 1);
    if (!marker) return std::nullopt;
    at += 2;
    if (*marker == kEoi) {
      if (!frame || !scan) return std::nullopt;
      std::uint64_t end = at;
      for (const MpfPicture& picture : pictures) {
        // Each further picture is a JPEG of its own, stored after this one.
        if (picture.offset < at || !bytes.Contains(picture.offset, picture.size)) return std::nullopt;
        if (bytes.U8(picture.offset) != 0xFF || bytes.U8(picture.offset + 1) != kSoi) return std::nullopt;
        end = std::max(end, picture.offset + picture.size);
      }
      return end + AppendedVideo(bytes, end);
    }
    if (*marker == kSoi || *marker == 0x00) return std::nullopt;
    if (IsStandalone(*marker)) continue;
    const auto length = bytes.Be16(at);
    if (!length || *length < 2 || !bytes.Contains(at, *length)) return std::nullopt;
    const std::uint64_t segment_end = at + *length;
    if (IsFrameMarker(*marker)) frame = true;
    if (*marker == kApp2 && *length >= 6 && bytes.Equals(at + 2, std::string_view("MPF\0", 4))) {
      auto listed = ReadMpf(bytes, at + 6, segment_end);
      if (!listed) return std::nullopt;
      pictures.insert(pictures.end(), listed->begin(), listed->end());
      if (pictures.size() > kMaxPictures) return std::nullopt;
    }
    at = segment_end;
    if (*marker == kSos) {
      if (!frame) return std::nullopt;
      scan = true;
      const auto next = EndOfEntropyData(bytes, at);
      if (!next) return std::nullopt;
      at = *next;
    }
  }
  return std::nullopt;
}

}  // namespace pellora
