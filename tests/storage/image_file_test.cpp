/*
 * Checks that OpenImageFile reads split sets and E01 images as one disk. ReadAll drains a Source
 * chunk by chunk, and WriteParts cuts a byte string into named parts. The split tests cover
 * several part namings and which names SplitImageParts treats as a set. The EwfImage fixture
 * unpacks the raw bytes the E01 was acquired from, so whole reads can be compared with them.
 * Damaged copies of the E01 must either fail to open with a message or read without crashing, and
 * reading ahead must hand out exactly what reads on a second, independent handle give.
 */
#include "storage/image_file.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "storage/split_source.hpp"
#include "support/temp_dir.hpp"

namespace pellora {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Stops at the first read shorter than the chunk, so a size that is an exact multiple ends with
// one zero-byte read; every read must succeed.
std::string ReadAll(Source& source, std::size_t chunk) {
  std::string bytes;
  std::vector<std::byte> buffer(chunk);
  for (std::uint64_t at = 0;; at += chunk) {
    const ReadOutcome read = source.ReadAt(at, buffer);
    EXPECT_TRUE(read.ok);
    // Only read.bytes are appended, so leftovers from an earlier, longer read are not copied.
    bytes.append(reinterpret_cast<const char*>(buffer.data()), read.bytes);
    if (read.bytes < chunk) return bytes;
  }
}

// Writes `whole` as parts of `size` bytes named base + each extension.
void WriteParts(const fs::path& base, const std::string& whole, std::size_t size,
                const std::vector<std::string>& extensions) {
  // std::min keeps substr's start inside the string, so an extension past the data gets an empty
  // part instead of throwing.
  for (std::size_t i = 0; i < extensions.size(); ++i)
    test::WriteFile(base.string() + extensions[i], whole.substr(std::min(whole.size(), i * size), size));
}

TEST(SplitImage, PartsAreReadAsOneDiskInEveryNamingSplitGives) {
  TempDir dir;
  std::string whole;
  // Adding i / 512 changes the pattern every 512 bytes, so a read from the wrong offset shows up.
  for (int i = 0; i < 5000; ++i) whole += static_cast<char>(i * 7 + i / 512);
  struct Case {
    std::vector<std::string> extensions;
  };
  const Case cases[] = {
      {{".001", ".002", ".003"}}, {{".000", ".001", ".002"}}, {{".aa", ".ab", ".ac"}}, {{".01", ".02", ".03"}}};
  for (const Case& c : cases) {
    const fs::path base = dir / ("card" + c.extensions[0]);
    // 5000 bytes in 2000-byte parts gives 2000, 2000 and 1000, all named after "card".
    WriteParts(dir / "card", whole, 2000, c.extensions);  // 2000 + 2000 + 1000 bytes
    EXPECT_EQ(SplitImageParts(base).size(), 3u) << c.extensions[0];
    OpenedImage opened = OpenImageFile(base);
    ASSERT_TRUE(opened.source) << opened.why;
    EXPECT_EQ(opened.source->SizeBytes(), whole.size());
    // Reads that cross the joins, and one that starts inside a later part.
    EXPECT_EQ(ReadAll(*opened.source, 1536), whole) << c.extensions[0];
    std::vector<std::byte> piece(100);
    // Bytes 3990 to 4090 cross the second join at 4000.
    ASSERT_EQ(opened.source->ReadAt(3990, piece).bytes, 100u);
    EXPECT_EQ(std::memcmp(piece.data(), whole.data() + 3990, 100), 0);
    // The parts are removed so the next naming does not find this case's files.
    for (const std::string& extension : c.extensions) fs::remove(dir / ("card" + extension));
  }
}

TEST(SplitImage, ANameThatIsNoFirstPartOrHasNoSecondIsAPlainImage) {
  TempDir dir;
  // card.ab exists without card.aa, and card.001 has card.002 beside it.
  for (const char* name : {"card.img", "card.002", "card.ab", "card.001", "card.7z"}) test::WriteFile(dir / name, "x");
  EXPECT_EQ(SplitImageParts(dir / "card.img").size(), 1u);
  EXPECT_EQ(SplitImageParts(dir / "card.002").size(), 1u);  // not the first part
  EXPECT_EQ(SplitImageParts(dir / "card.7z").size(), 1u);
  EXPECT_EQ(SplitImageParts(dir / "card.001").size(), 2u);  // .002 exists
  test::WriteFile(dir / "solo.001", "x");
  // solo.001 has no solo.002, so it stands alone.
  EXPECT_EQ(SplitImageParts(dir / "solo.001").size(), 1u);
}

class EwfImage : public ::testing::Test {
 protected:
  void SetUp() override {
    raw_ = dir_ / "ewf-card.img";
    // The raw bytes are unpacked into the temporary folder so every test compares against them.
    const std::string unpack = "xz -dc '" + Fixture("ewf-card.img.xz").string() + "' > '" + raw_.string() + "'";
    ASSERT_EQ(std::system(unpack.c_str()), 0);
  }
  static fs::path Fixture(const char* name) { return fs::path(PELLORA_SOURCE_DIR) / "tests/fixtures/ewf" / name; }

  TempDir dir_;
  fs::path raw_;
};

TEST_F(EwfImage, GivesTheBytesThatWereAcquired) {
  OpenedImage opened = OpenImageFile(Fixture("ewf-card.E01"));
  ASSERT_TRUE(opened.source) << opened.why;
  const std::string raw = test::ReadFile(raw_);
  EXPECT_EQ(opened.source->SizeBytes(), raw.size());
  // A chunk of 65536 + 512 keeps reads off 64 KiB boundaries.
  EXPECT_EQ(ReadAll(*opened.source, 65536 + 512), raw);
}

TEST_F(EwfImage, ADamagedImageEndsWithAMessageOrUnreadableSectorsNeverACrash) {
  const std::string good = test::ReadFile(Fixture("ewf-card.E01"));
  struct Case {
    const char* name;
    std::string bytes;
  };
  std::string flipped = good;
  // Inverts 4096 bytes starting a third of the way into the file.
  for (std::size_t i = good.size() / 3; i < good.size() / 3 + 4096; ++i) flipped[i] = static_cast<char>(~flipped[i]);
  const Case cases[] = {
      {"cut after the header", good.substr(0, 13 + 200)},
      {"cut in half", good.substr(0, good.size() / 2)},
      {"a stretch of chunks inverted", flipped},
      {"the signature alone", good.substr(0, 8)},
  };
  for (const Case& c : cases) {
    const fs::path file = dir_ / "damaged.E01";
    test::WriteFile(file, c.bytes);
    OpenedImage opened = OpenImageFile(file);
    // An image that cannot be opened must say why, naming the E01 image.
    if (!opened.source) {
      EXPECT_NE(opened.why.find("The E01 image"), std::string::npos) << c.name << ": " << opened.why;
      continue;
    }
    // Opened: every read answers, failing ones as unreadable sectors.
    std::vector<std::byte> buffer(65536);
    // Results are ignored: the case passes as long as every read returns.
    for (std::uint64_t at = 0; at < opened.source->SizeBytes(); at += buffer.size()) opened.source->ReadAt(at, buffer);
  }
}

// A scan reads an E01 image ahead on a second thread. What it hands out must be what the image's
// own handle gives for the same read: the same bytes, and the same failure where chunks are bad.
// Read backwards, no read follows the one before it, so nothing is read ahead.
TEST_F(EwfImage, ReadingAheadGivesWhatEachReadGivesOnItsOwn) {
  const std::string good = test::ReadFile(Fixture("ewf-card.E01"));
  std::string flipped = good;
  for (std::size_t i = good.size() / 3; i < good.size() / 3 + 4096; ++i) flipped[i] = static_cast<char>(~flipped[i]);
  for (const std::string* bytes : std::vector<const std::string*>{&good, &flipped}) {
    const fs::path file = dir_ / "scan.E01";
    test::WriteFile(file, *bytes);
    OpenedImage ahead = OpenImageFile(file);
    // Two handles on the same file: "ahead" is read forward and "alone" backward.
    OpenedImage alone = OpenImageFile(file);
    ASSERT_TRUE(ahead.source && alone.source) << ahead.why;
    constexpr std::size_t kChunk = 256 * 1024;
    const std::uint64_t size = ahead.source->SizeBytes();
    // Rounds up, so a short final chunk is still read.
    const std::uint64_t count = (size + kChunk - 1) / kChunk;
    std::vector<std::pair<ReadOutcome, std::string>> forward(count);
    std::vector<std::byte> buffer(kChunk);
    for (std::uint64_t i = 0; i < count; ++i) {
      // Both passes start from the same buffer contents before each read.
      std::fill(buffer.begin(), buffer.end(), std::byte{0x55});
      const ReadOutcome read = ahead.source->ReadAt(i * kChunk, buffer);
      forward[i] = {read, std::string(reinterpret_cast<const char*>(buffer.data()), read.bytes)};
    }
    // "i-- > 0" counts from count - 1 down to 0 without wrapping the unsigned index.
    for (std::uint64_t i = count; i-- > 0;) {
      std::fill(buffer.begin(), buffer.end(), std::byte{0x55});
      const ReadOutcome read = alone.source->ReadAt(i * kChunk, buffer);
      EXPECT_EQ(forward[i].first.ok, read.ok) << "read " << i;
      EXPECT_EQ(forward[i].first.bytes, read.bytes) << "read " << i;
      // Only the bytes the read reported are compared.
      EXPECT_TRUE(forward[i].second == std::string(reinterpret_cast<const char*>(buffer.data()), read.bytes))
          << "read " << i;
    }
  }
}

}  // namespace
}  // namespace pellora
