// The end of a BMP: the size its file header gives, checked against what its pixel rows, and a
// colour profile stored after them, take.

#include <cstdlib>

#include "carving/end_finder.hpp"
#include "common/byte_reader.hpp"

namespace pellora {

namespace {

constexpr std::uint32_t kRgb = 0;
constexpr std::uint32_t kRle8 = 1;
constexpr std::uint32_t kRle4 = 2;
constexpr std::uint32_t kBitFields = 3;
constexpr std::uint32_t kAlphaBitFields = 6;
constexpr std::uint32_t kEmbeddedProfile = 0x4D424544;  // 'MBED'
constexpr std::int64_t kMaxSide = 1 << 20;
// Writers round the file up a little past the last row now and then, never by much.
constexpr std::uint64_t kMaxSlack = 4;

bool IsInfoHeaderSize(std::uint32_t size) {
  return size == 40 || size == 52 || size == 56 || size == 64 || size == 108 || size == 124;
}

}  // namespace

bool LooksLikeBmp(std::span<const std::byte> head) {
  return StartsWith(head, "BM") && head.size() >= 54 && Le32(head, 6) == 0 && IsInfoHeaderSize(Le32(head, 14));
}

FileEnd FindBmpEnd(FileBytes& bytes) {
  const std::span<const std::byte> header = bytes.Span(0, 54);
  if (header.empty() || !LooksLikeBmp(header)) return std::nullopt;
  const std::uint64_t file_size = Le32(header, 2);
  const std::uint64_t pixels_at = Le32(header, 10);
  const std::uint32_t info_size = Le32(header, 14);
  const std::int64_t width = static_cast<std::int32_t>(Le32(header, 18));
  const std::int64_t height = std::llabs(static_cast<std::int32_t>(Le32(header, 22)));
  const std::uint16_t planes = Le16(header, 26);
  const std::uint16_t depth = Le16(header, 28);
  const std::uint32_t compression = Le32(header, 30);
  const std::uint64_t image_size = Le32(header, 34);
  if (planes != 1 || width <= 0 || width > kMaxSide || height == 0 || height > kMaxSide) return std::nullopt;
  if (pixels_at < 14 + info_size) return std::nullopt;

  std::uint64_t needed = 0;
  if (compression == kRgb || compression == kBitFields || compression == kAlphaBitFields) {
    if (depth != 1 && depth != 4 && depth != 8 && depth != 16 && depth != 24 && depth != 32) return std::nullopt;
    const std::uint64_t row = (static_cast<std::uint64_t>(width) * depth + 31) / 32 * 4;
    needed = pixels_at + row * static_cast<std::uint64_t>(height);
  } else if (compression == kRle8 || compression == kRle4) {
    // Compressed rows have no size of their own: the header's image size is all there is.
    if (image_size == 0) return std::nullopt;
    needed = pixels_at + image_size;
  } else {
    return std::nullopt;
  }
  if (info_size == 124) {
    const auto colour_space = bytes.Le32(14 + 56);
    const auto profile_at = bytes.Le32(14 + 112);
    const auto profile_size = bytes.Le32(14 + 116);
    if (!colour_space || !profile_at || !profile_size) return std::nullopt;
    if (*colour_space == kEmbeddedProfile)
      needed = std::max<std::uint64_t>(needed, 14ull + *profile_at + *profile_size);
  }
  const std::uint64_t end = file_size == 0 ? needed : file_size;
  if (end < needed || end - needed > kMaxSlack || !bytes.Contains(0, end)) return std::nullopt;
  return end;
}

}  // namespace pellora
