// Recover of what Scan Card found by content: flat per type, named by when a photo was taken,
// numbered on a clash, and a second Recover into the same folder adds no copies.

#include "app/scan_card_save.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <ctime>

#include "support/temp_dir.hpp"

namespace pellora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

// A JPEG start with an EXIF block whose DateTimeOriginal is date ("2025:07:14 18:03:22").
std::string JpegTakenAt(const std::string& date, const std::string& body) {
  std::string tiff = "II*";
  tiff += '\0';
  auto le16 = [&](int v) { tiff += static_cast<char>(v & 0xFF), tiff += static_cast<char>((v >> 8) & 0xFF); };
  auto le32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) tiff += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  le32(8);  // IFD0
  le16(1);  // one entry: the EXIF IFD
  le16(0x8769), le16(4), le32(1), le32(26);
  le32(0);
  le16(1);  // EXIF IFD: DateTimeOriginal
  le16(0x9003), le16(2), le32(20), le32(44);
  le32(0);
  tiff += date;
  tiff += '\0';
  std::string app1 = "Exif";
  app1 += '\0';
  app1 += '\0';
  app1 += tiff;
  const std::size_t length = app1.size() + 2;
  std::string jpeg = "\xFF\xD8\xFF\xE1";
  jpeg += static_cast<char>(length >> 8);
  jpeg += static_cast<char>(length & 0xFF);
  return jpeg + app1 + body + "\xFF\xD9";
}

class ScanCardSaveTest : public ::testing::Test {
 protected:
  // A carved file the scan wrote into its work folder.
  ScanCarvedFile Carved(const std::string& name, const std::string& type, const std::string& content) {
    const fs::path path = dir_ / "work" / name;
    fs::create_directories(path.parent_path());
    test::WriteFile(path, content);
    ScanCarvedFile file;
    file.record.type_name = type;
    file.record.path = path;
    file.record.bytes = content.size();
    return file;
  }
  test::TempDir dir_;
};

TEST_F(ScanCardSaveTest, NamesByTakenDateNumbersClashesAndASecondRecoverAddsNoCopies) {
  const std::string first = JpegTakenAt("2025:07:14 18:03:22", "first photo");
  const std::string second = JpegTakenAt("2025:07:14 18:03:22", "another photo, same second");
  const auto carve = [&] {
    return std::vector<ScanCarvedFile>{Carved("JPG00001.JPG", "JPG", first), Carved("JPG00002.JPG", "JPG", second),
                                       Carved("PDF00001.PDF", "PDF", "%PDF-1.4 no date")};
  };
  const fs::path folder = dir_ / "Card 2026-12-14";
  const CarvedSaveReport once = SaveCarvedFiles(carve(), folder);
  EXPECT_EQ(once.written, 3u);
  EXPECT_EQ(once.same_skipped, 0u);
  const fs::path photos = folder / kFoundByContent / "JPG";
  EXPECT_EQ(test::ReadFile(photos / "2025-07-14 18.03.22.JPG"), first);
  EXPECT_EQ(test::ReadFile(photos / "2025-07-14 18.03.22 (1).JPG"), second);
  EXPECT_EQ(test::ReadFile(folder / kFoundByContent / "PDF" / "PDF00001.PDF"), "%PDF-1.4 no date");
  // The photo keeps the moment it was taken.
  struct stat written {};
  ASSERT_EQ(::stat((photos / "2025-07-14 18.03.22.JPG").c_str(), &written), 0);
  const sys_seconds taken = sys_days{2025y / July / 14} + hours(18) + minutes(3) + seconds(22);
  EXPECT_EQ(written.st_mtime, taken.time_since_epoch().count());

  const CarvedSaveReport again = SaveCarvedFiles(carve(), folder);
  EXPECT_EQ(again.written, 0u);
  EXPECT_EQ(again.same_skipped, 3u);
  EXPECT_FALSE(fs::exists(photos / "2025-07-14 18.03.22 (2).JPG"));
}

TEST(ScanCardNames, FolderAndPhotoNames) {
  EXPECT_EQ(TakenName(sys_days{2025y / July / 4} + hours(8) + minutes(3) + seconds(2), "JPG"),
            "2025-07-04 08.03.02.JPG");
  const std::time_t now = std::time(nullptr);
  const std::string day = ScanFolderName("", now).substr(5);
  EXPECT_EQ(ScanFolderName("", now), "Card " + day);
  EXPECT_EQ(ScanFolderName("CAMERA  ", now), "CAMERA " + day);
  EXPECT_EQ(ScanFolderName("a/b", now), "a_b " + day);
}

}  // namespace
}  // namespace pellora
