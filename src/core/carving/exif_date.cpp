#include "carving/exif_date.hpp"

#include <array>
#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "carving/end_finder.hpp"
#include "common/byte_reader.hpp"
#include "common/file_times.hpp"

namespace pellora {

namespace {

constexpr std::uint16_t kExifIfdTag = 0x8769;
constexpr std::uint16_t kDateTimeOriginalTag = 0x9003;
constexpr std::uint16_t kDateTimeTag = 0x0132;
constexpr std::uint16_t kAsciiType = 2;
// "YYYY:MM:DD HH:MM:SS"
constexpr std::size_t kDateTextLength = 19;

std::uint8_t ByteAt(std::span<const std::byte> bytes, std::size_t at) {
  return std::to_integer<std::uint8_t>(bytes[at]);
}

// The TIFF structure of a TIFF-based file (all of it) or of a JPEG's EXIF segment.
std::optional<std::span<const std::byte>> TiffBlock(std::span<const std::byte> head) {
  if (StartsWith(head, std::string_view("II*\0", 4)) || StartsWith(head, std::string_view("MM\0*", 4))) return head;
  if (!StartsWith(head, "\xFF\xD8")) return std::nullopt;
  std::size_t at = 2;
  while (Fits(head, at, 2)) {
    if (ByteAt(head, at) != 0xFF) return std::nullopt;
    const std::uint8_t marker = ByteAt(head, at + 1);
    if (marker == 0xFF) {  // fill byte before a marker
      ++at;
      continue;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {  // markers without a length
      at += 2;
      continue;
    }
    // The image data begins: the metadata segments all came before it.
    if (marker == 0xDA || marker == 0xD9 || !Fits(head, at + 2, 2)) return std::nullopt;
    const std::size_t length = Be16(head, at + 2);
    if (length < 2) return std::nullopt;
    if (marker == 0xE1 && StartsWith(head, std::string_view("Exif\0\0", 6), at + 4)) {
      const std::size_t begin = at + 10;
      const std::size_t end = std::min(head.size(), at + 2 + length);
      if (end <= begin) return std::nullopt;
      return head.subspan(begin, end - begin);
    }
    at += 2 + length;
  }
  return std::nullopt;
}

class TiffReader {
 public:
  explicit TiffReader(std::span<const std::byte> tiff) : tiff_(tiff), little_(StartsWith(tiff, "II")) {}

  bool Valid() const { return (StartsWith(tiff_, "II") || StartsWith(tiff_, "MM")) && Fits(0, 8) && U16(2) == 42; }
  std::uint16_t U16(std::size_t at) const { return little_ ? Le16(tiff_, at) : Be16(tiff_, at); }
  std::uint32_t U32(std::size_t at) const { return little_ ? Le32(tiff_, at) : Be32(tiff_, at); }
  bool Fits(std::size_t at, std::size_t length) const { return pellora::Fits(tiff_, at, length); }
  std::span<const std::byte> Bytes() const { return tiff_; }

  // The 12-byte entry of tag in the directory at ifd; nothing when the directory or tag is missing.
  std::optional<std::size_t> Entry(std::size_t ifd, std::uint16_t tag) const {
    if (!Fits(ifd, 2)) return std::nullopt;
    const std::size_t count = U16(ifd);
    for (std::size_t n = 0; n < count; ++n) {
      const std::size_t entry = ifd + 2 + 12 * n;
      if (!Fits(entry, 12)) return std::nullopt;
      if (U16(entry) == tag) return entry;
    }
    return std::nullopt;
  }

 private:
  std::span<const std::byte> tiff_;
  bool little_;
};

// Two to four digits at at, as a number; nothing when one is not a digit.
std::optional<int> Digits(std::span<const std::byte> text, std::size_t at, std::size_t count) {
  int value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t c = ByteAt(text, at + i);
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

std::optional<RecordedTime> ParseDateText(std::span<const std::byte> text) {
  if (text.size() < kDateTextLength) return std::nullopt;
  static constexpr std::array<std::pair<std::size_t, char>, 5> kSeparators{
      {{4, ':'}, {7, ':'}, {10, ' '}, {13, ':'}, {16, ':'}}};
  for (const auto& [at, separator] : kSeparators)
    if (ByteAt(text, at) != static_cast<std::uint8_t>(separator)) return std::nullopt;
  const auto year = Digits(text, 0, 4);
  const auto month = Digits(text, 5, 2);
  const auto day = Digits(text, 8, 2);
  const auto hours = Digits(text, 11, 2);
  const auto minutes = Digits(text, 14, 2);
  const auto seconds = Digits(text, 17, 2);
  if (!year || !month || !day || !hours || !minutes || !seconds) return std::nullopt;
  return LocalMoment(*year, *month, *day, *hours, *minutes, *seconds);
}

// The date-time text of tag in the directory at ifd.
std::optional<RecordedTime> DateOf(const TiffReader& tiff, std::size_t ifd, std::uint16_t tag) {
  const auto entry = tiff.Entry(ifd, tag);
  if (!entry || tiff.U16(*entry + 2) != kAsciiType || tiff.U32(*entry + 4) < kDateTextLength) return std::nullopt;
  // Values of more than four bytes lie elsewhere, at the offset the entry holds.
  const std::size_t text = tiff.U32(*entry + 8);
  if (!tiff.Fits(text, kDateTextLength)) return std::nullopt;
  return ParseDateText(tiff.Bytes().subspan(text, kDateTextLength));
}

}  // namespace

std::optional<RecordedTime> ExifDateTaken(std::span<const std::byte> head) {
  const auto block = TiffBlock(head);
  if (!block) return std::nullopt;
  const TiffReader tiff(*block);
  if (!tiff.Valid()) return std::nullopt;
  const std::size_t first = tiff.U32(4);
  if (const auto exif = tiff.Entry(first, kExifIfdTag))
    if (const auto taken = DateOf(tiff, tiff.U32(*exif + 8), kDateTimeOriginalTag)) return taken;
  // Without it, the date the camera (or the last program) wrote the image.
  return DateOf(tiff, first, kDateTimeTag);
}

bool KeepPhotoDate(const std::filesystem::path& photo) {
  std::vector<std::byte> head(kExifHeadBytes);
  std::ifstream file(photo, std::ios::binary);
  if (!file) return false;
  file.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<std::size_t>(file.gcount()));
  const auto taken = ExifDateTaken(head);
  return taken && SetModificationTime(photo, *taken);
}

}  // namespace pellora
