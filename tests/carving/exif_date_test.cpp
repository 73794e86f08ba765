// The date a photo was taken, from EXIF blocks written in both byte orders, and damaged ones.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "carving/exif_date.hpp"
#include "support/temp_dir.hpp"

namespace pellora {
namespace {

using Bytes = std::vector<std::byte>;

// Low byte first when le, high byte first otherwise: 42 big-endian is written as 00 2A.
void Put16(Bytes& b, std::size_t at, std::uint32_t v, bool le) {
  b[at + (le ? 0 : 1)] = std::byte(v & 0xFF);
  b[at + (le ? 1 : 0)] = std::byte((v >> 8) & 0xFF);
}
// Byte i of the value, counting from the lowest, goes to at+i in little-endian order and to at+3-i
// in big-endian order.
void Put32(Bytes& b, std::size_t at, std::uint32_t v, bool le) {
  for (std::size_t i = 0; i < 4; ++i) b[at + (le ? i : 3 - i)] = std::byte((v >> (8 * i)) & 0xFF);
}
// Writes into slots that must already exist and adds no NUL; the zeros left from sizing the vector
// end each text.
void PutText(Bytes& b, std::size_t at, std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) b[at + i] = std::byte(static_cast<unsigned char>(text[i]));
}

struct TiffShape {
  bool little_endian = true;
  std::string original = "2024:05:17 10:30:07";  // DateTimeOriginal in the Exif directory; "" for none
  std::string modified = "2025:01:02 03:04:05";  // DateTime in the first directory; "" for none
  // A nonzero value is written as the pointer unchanged, so a case can aim it past the end, as
  // 0xFFFFFFF0 does.
  std::uint32_t exif_offset = 0;                 // the Exif directory's offset; 0: where it is
};

// A TIFF structure: the first directory with DateTime and the Exif pointer, the Exif directory
// with DateTimeOriginal, then the two texts.
Bytes Tiff(const TiffShape& shape) {
  const bool le = shape.little_endian;
  // 8 header bytes, IFD0 with a count, two 12-byte entries and a next offset (30), the Exif IFD
  // with one entry (18), then two 20-byte texts: 96 bytes.
  Bytes b(8 + 2 + 2 * 12 + 4 + 2 + 12 + 4 + 40);
  PutText(b, 0, le ? "II" : "MM");
  Put16(b, 2, 42, le);
  Put32(b, 4, 8, le);
  const std::size_t ifd0 = 8;
  const std::size_t exif = ifd0 + 2 + 2 * 12 + 4;
  // exif is 8+30 = 38 and texts is 38+18 = 56; DateTimeOriginal sits at 56 and DateTime at 76,
  // each 19 characters and a zero.
  const std::size_t texts = exif + 2 + 12 + 4;
  // Counts IFD0's entries, so the Exif pointer lands at index 0 or 1 depending on whether DateTime
  // was written.
  std::size_t entries = 0;
  const auto entry = [&](std::size_t ifd, std::size_t n, std::uint16_t tag, std::uint16_t type, std::uint32_t count,
                         std::uint32_t value) {
    const std::size_t at = ifd + 2 + 12 * n;
    Put16(b, at, tag, le);
    Put16(b, at + 2, type, le);
    Put32(b, at + 4, count, le);
    Put32(b, at + 8, value, le);
  };
  if (!shape.modified.empty()) {
    entry(ifd0, entries++, 0x0132, 2, 20, static_cast<std::uint32_t>(texts + 20));
    PutText(b, texts + 20, shape.modified);
  }
  entry(ifd0, entries++, 0x8769, 4, 1, shape.exif_offset != 0 ? shape.exif_offset : static_cast<std::uint32_t>(exif));
  // The count is written last so it matches the entries actually added; the next-IFD offset stays
  // 0.
  Put16(b, ifd0, static_cast<std::uint32_t>(entries), le);
  // Without an original date, the Exif directory keeps count 0, yet the pointer to it is still
  // written.
  if (!shape.original.empty()) {
    Put16(b, exif, 1, le);
    entry(exif, 0, 0x9003, 2, 20, static_cast<std::uint32_t>(texts));
    PutText(b, texts, shape.original);
  }
  return b;
}

// A camera's JPEG: SOI, a JFIF APP0, the APP1 "Exif" segment, then the image data.
Bytes Jpeg(const Bytes& tiff) {
  // SOI, then APP0 with length 4: the two length bytes and the payload 1, 2.
  Bytes b = {std::byte(0xFF), std::byte(0xD8), std::byte(0xFF), std::byte(0xE0),
             std::byte(0),    std::byte(4),    std::byte(1),    std::byte(2)};
  const std::size_t app1 = b.size();
  b.resize(app1 + 10);
  b[app1] = std::byte(0xFF);
  b[app1 + 1] = std::byte(0xE1);
  // The APP1 length counts its own 2 bytes, the 6 of "Exif\0\0" and the TIFF, and is big-endian
  // whatever the TIFF's order.
  Put16(b, app1 + 2, static_cast<std::uint32_t>(8 + tiff.size()), false);
  PutText(b, app1 + 4, std::string_view("Exif\0\0", 6));
  b.insert(b.end(), tiff.begin(), tiff.end());
  // SOS with length 2, then two bytes standing for image data.
  for (const int byte : {0xFF, 0xDA, 0x00, 0x02, 0x12, 0x34}) b.push_back(std::byte(byte));
  return b;
}

RecordedTime Local(int year, int month, int day, int hours, int minutes, int seconds) {
  return LocalMoment(year, month, day, hours, minutes, seconds).value();
}

TEST(ExifDateTaken, ReadsTheDateInBothByteOrdersAndForms) {
  const RecordedTime taken = Local(2024, 5, 17, 10, 30, 7);
  EXPECT_EQ(ExifDateTaken(Jpeg(Tiff({}))), taken);
  EXPECT_EQ(ExifDateTaken(Jpeg(Tiff({.little_endian = false}))), taken);
  // A raw file is a TIFF structure itself.
  EXPECT_EQ(ExifDateTaken(Tiff({.little_endian = false})), taken);
  // Without DateTimeOriginal, the image's DateTime.
  EXPECT_EQ(ExifDateTaken(Jpeg(Tiff({.original = ""}))), Local(2025, 1, 2, 3, 4, 5));
}

TEST(ExifDateTaken, NothingFromMissingOrDamagedBlocks) {
  const Bytes good = Jpeg(Tiff({}));
  struct Case {
    const char* what;
    Bytes bytes;
  };
  Bytes no_dates = Jpeg(Tiff({.original = "", .modified = ""}));
  Bytes cut = good;
  // 2+6 bytes of SOI and APP0, 10 of APP1 header, 96 of TIFF and 6 of scan make 120; cutting to 90
  // leaves 16 of DateTimeOriginal's bytes, which start at 18+56 = 74.
  cut.resize(good.size() - 30);  // inside the date texts
  Bytes data_first = good;
  // Byte 3 is the APP0 marker's second byte; DA turns it into a scan ahead of the EXIF segment.
  data_first[3] = std::byte(0xDA);  // the image data begins before the EXIF segment
  Bytes bad_magic = good;
  // The TIFF starts at 18, so offset 20 is the low byte of the little-endian 42.
  bad_magic[8 + 10 + 2] = std::byte(43);
  Bytes zero_length = good;
  // Bytes 4 and 5 are APP0's length field.
  zero_length[4] = std::byte(0);
  zero_length[5] = std::byte(0);
  const std::vector<Case> cases = {
      {"empty", {}},
      {"not an image", Bytes(64, std::byte('x'))},
      {"no dates", no_dates},
      {"cut short", cut},
      {"data before EXIF", data_first},
      {"not TIFF", bad_magic},
      {"segment length 0", zero_length},
      {"Exif directory past the end", Jpeg(Tiff({.modified = "", .exif_offset = 0xFFFFFFF0}))},
      {"zero date", Jpeg(Tiff({.original = "0000:00:00 00:00:00", .modified = ""}))},
      {"month 13", Jpeg(Tiff({.original = "2024:13:01 00:00:00", .modified = ""}))},
      {"not digits", Jpeg(Tiff({.original = "2024:0a:01 00:00:00", .modified = ""}))},
      {"blank", Jpeg(Tiff({.original = "                   ", .modified = ""}))},
  };
  for (const Case& c : cases) EXPECT_FALSE(ExifDateTaken(c.bytes).has_value()) << c.what;
}

TEST(KeepPhotoDate, ThePhotoTakesItsDateAndOtherFilesKeepTheirs) {
  test::TempDir dir;
  const auto photo = dir / "GNDR00001.JPG";
  const auto other = dir / "GNDR00002.PNG";
  test::WriteBytes(photo, Jpeg(Tiff({})));
  test::WriteBytes(other, Bytes(100, std::byte(0x89)));
  // Only the JPEG with a readable date is changed; bytes of 0x89 and a missing path both give
  // false.
  EXPECT_TRUE(KeepPhotoDate(photo));
  EXPECT_FALSE(KeepPhotoDate(other));
  EXPECT_FALSE(KeepPhotoDate(dir / "missing.JPG"));
  struct stat status {};
  ASSERT_EQ(::stat(photo.c_str(), &status), 0);
  // The photo's modification time, in whole seconds, now equals its DateTimeOriginal.
  EXPECT_EQ(RecordedTime(std::chrono::seconds(status.st_mtim.tv_sec)), Local(2024, 5, 17, 10, 30, 7));
}

}  // namespace
}  // namespace pellora
