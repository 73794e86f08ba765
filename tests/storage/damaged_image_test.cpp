// Images whose container is damaged (a part or segment missing, short or changed) and images read
// with their rescue map: what is not there, or not the card's, reads as unreadable sectors at its
// own place, never as zeros that pass for data and never by moving the bytes after it.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "storage/image_file.hpp"
#include "storage/map_text.hpp"
#include "storage/mapped_source.hpp"
#include "storage/split_source.hpp"
#include "support/temp_dir.hpp"

namespace pellora {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Sector s holds its own number 64 times, as the E01 segments fixture was made.
std::string NumberedSectors(std::uint64_t count) {
  std::string bytes(count * 512, '\0');
  for (std::uint64_t s = 0; s < count; ++s)
    for (int i = 0; i < 64; ++i) std::memcpy(bytes.data() + s * 512 + i * 8, &s, 8);
  return bytes;
}

// Reads every sector alone: which fail, and that every one that reads holds what it should.
std::vector<std::uint64_t> UnreadableSectors(Source& source, const std::string& expected) {
  std::vector<std::uint64_t> failed;
  std::vector<std::byte> sector(512);
  for (std::uint64_t s = 0; s < expected.size() / 512; ++s) {
    const ReadOutcome read = source.ReadAt(s * 512, sector);
    if (!read.ok) {
      failed.push_back(s);
      continue;
    }
    EXPECT_EQ(read.bytes, 512u) << "sector " << s;
    if (std::memcmp(sector.data(), expected.data() + s * 512, 512) != 0) {
      ADD_FAILURE() << "sector " << s << " reads other bytes than the card's";
      break;
    }
  }
  return failed;
}

// A read of `bytes` that starts `before` sectors ahead of the first damaged one.
ReadOutcome ReadIntoDamage(Source& source, std::uint64_t damaged, std::uint64_t before, std::size_t bytes) {
  std::vector<std::byte> buffer(bytes);
  return source.ReadAt((damaged - before) * 512, buffer);
}

std::vector<std::uint64_t> Range(std::uint64_t first, std::uint64_t end) {
  std::vector<std::uint64_t> sectors;
  for (std::uint64_t s = first; s < end; ++s) sectors.push_back(s);
  return sectors;
}

bool Contains(const std::vector<std::uint64_t>& sectors, std::uint64_t first, std::uint64_t end) {
  for (std::uint64_t s = first; s < end; ++s)
    if (!std::binary_search(sectors.begin(), sectors.end(), s)) return false;
  return true;
}

// A split set of four parts of 128 sectors, one of them damaged each time: its sectors (the part's,
// or the missing end of a short one) fail, every other sector reads at its own place, the size stays
// that of the whole set, and opening names the part.
TEST(DamagedSplitImage, AMissingShortOrStrangePartLeavesItsSectorsUnreadableInPlace) {
  const std::string whole = NumberedSectors(4 * 128);
  struct Case {
    const char* name;
    std::function<void(const fs::path& part)> damage;
    std::uint64_t bad_first;  // in the third part (sectors 256..383)
    const char* named;
  };
  const Case cases[] = {
      {"missing", [](const fs::path& part) { fs::remove(part); }, 256, "card.003 is missing"},
      {"empty", [](const fs::path& part) { fs::resize_file(part, 0); }, 256, "card.003 is empty"},
      {"short", [](const fs::path& part) { fs::resize_file(part, 100 * 512); }, 356, "card.003 is 14336 bytes shorter"},
      {"a folder",
       [](const fs::path& part) {
         fs::remove(part);
         fs::create_directory(part);
       },
       256, "card.003 is not a file"},
      {"a pipe",
       [](const fs::path& part) {
         fs::remove(part);
         ASSERT_EQ(::mkfifo(part.c_str(), 0600), 0);
       },
       256, "card.003 is not a file"},
      {"a link to nothing",
       [](const fs::path& part) {
         fs::remove(part);
         fs::create_symlink("gone", part);
       },
       256, "card.003 is not a file"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    for (int part = 0; part < 4; ++part)
      test::WriteFile(dir / ("card.00" + std::to_string(part + 1)), whole.substr(part * 128 * 512, 128 * 512));
    c.damage(dir / "card.003");
    const OpenedImage opened = OpenImageFile(dir / "card.001");
    ASSERT_TRUE(opened.source) << c.name << ": " << opened.why;
    EXPECT_EQ(opened.source->SizeBytes(), whole.size()) << c.name;
    EXPECT_EQ(UnreadableSectors(*opened.source, whole), Range(c.bad_first, 384)) << c.name;
    EXPECT_NE(opened.damage.find(c.named), std::string::npos) << c.name << ": " << opened.damage;
    // A read across the damage gives what lies before it, then fails.
    const ReadOutcome read = ReadIntoDamage(*opened.source, c.bad_first, 8, 64 * 512);
    EXPECT_FALSE(read.ok) << c.name;
    EXPECT_EQ(read.bytes, 8u * 512) << c.name;
  }
}

TEST(DamagedSplitImage, AWholeSetIsNamedAsNothingWrong) {
  TempDir dir;
  const std::string whole = NumberedSectors(300);
  test::WriteFile(dir / "card.001", whole.substr(0, 128 * 512));
  test::WriteFile(dir / "card.002", whole.substr(128 * 512, 128 * 512));
  test::WriteFile(dir / "card.003", whole.substr(256 * 512));  // the last part may be shorter
  const OpenedImage opened = OpenImageFile(dir / "card.001");
  ASSERT_TRUE(opened.source);
  EXPECT_TRUE(opened.damage.empty()) << opened.damage;
  EXPECT_TRUE(UnreadableSectors(*opened.source, whole).empty());
  EXPECT_EQ(ImageFiles(dir / "card.001").size(), 3u);
}

// The E01 set of four segments made by ewfacquire, unpacked and damaged here.
class DamagedEwfImage : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int segment = 1; segment <= 4; ++segment) {
      const std::string name = "ewf-segments.E0" + std::to_string(segment);
      const fs::path packed = fs::path(PELLORA_SOURCE_DIR) / "tests/fixtures/ewf" / (name + ".xz");
      const std::string unpack = "xz -dc '" + packed.string() + "' > '" + (dir_ / name).string() + "'";
      ASSERT_EQ(std::system(unpack.c_str()), 0);
    }
  }
  fs::path First() const { return dir_ / "ewf-segments.E01"; }
  fs::path Segment(int n) const { return dir_ / ("ewf-segments.E0" + std::to_string(n)); }

  TempDir dir_;
  const std::string card_ = NumberedSectors(6144);
};

TEST_F(DamagedEwfImage, AWholeSetReadsAsTheCardWithNothingToSay) {
  const OpenedImage opened = OpenImageFile(First());
  ASSERT_TRUE(opened.source) << opened.why;
  EXPECT_TRUE(opened.damage.empty()) << opened.damage;
  EXPECT_TRUE(UnreadableSectors(*opened.source, card_).empty());
  EXPECT_EQ(ImageFiles(First()).size(), 4u);
}

// The second segment holds sectors 1984 to 3967. A chunk of 64 sectors in it whose bytes changed
// fails its checksum; a missing or cut segment loses what it held (the library gives up on what
// follows it too). Whatever fails, nothing reads as other bytes than the card's, and what lies
// before the damage reads.
TEST_F(DamagedEwfImage, AChangedChunkOrAMissingOrCutSegmentIsUnreadableNeverZerosThatPassForData) {
  struct Case {
    const char* name;
    std::function<void()> damage;
    std::uint64_t must_fail_first, must_fail_end;
    std::uint64_t reads_before;  // every sector before this one reads
    bool named;                  // said when opened
  };
  const Case cases[] = {
      {"a chunk changed",
       [&] {
         std::string segment = test::ReadFile(Segment(2));
         std::memcpy(segment.data() + 500000, "XXXXXXXX", 8);
         test::WriteFile(Segment(2), segment);
       },
       2944, 3008, 2944, false},
      {"a segment removed", [&] { fs::remove(Segment(2)); }, 1984, 3968, 1984, true},
      {"a segment cut short", [&] { fs::resize_file(Segment(2), 600000); }, 3200, 3968, 1984, true},
  };
  for (const Case& c : cases) {
    SetUp();
    c.damage();
    const OpenedImage opened = OpenImageFile(First());
    ASSERT_TRUE(opened.source) << c.name << ": " << opened.why;
    EXPECT_EQ(opened.source->SizeBytes(), card_.size()) << c.name;
    const std::vector<std::uint64_t> failed = UnreadableSectors(*opened.source, card_);
    EXPECT_TRUE(Contains(failed, c.must_fail_first, c.must_fail_end)) << c.name;
    EXPECT_TRUE(failed.empty() || failed.front() >= c.reads_before) << c.name << ": sector " << failed.front();
    EXPECT_EQ(!opened.damage.empty(), c.named) << c.name << ": " << opened.damage;
    // A large read that meets the bad chunk stops before it.
    const ReadOutcome read = ReadIntoDamage(*opened.source, c.must_fail_first, 16, 256 * 1024);
    EXPECT_FALSE(read.ok) << c.name;
    EXPECT_LE(read.bytes, 16u * 512) << c.name;
  }
}

// A search reads the image in large reads, one after another, which are read ahead on other
// threads: a changed chunk still fails where it lies, and no byte of it is handed out as the card's.
TEST_F(DamagedEwfImage, AScanReadAheadMeetsAChangedChunkAsUnreadable) {
  for (const bool changed : {false, true}) {
    SCOPED_TRACE(changed ? "a chunk changed" : "a whole set");
    SetUp();
    if (changed) {
      std::string segment = test::ReadFile(Segment(2));
      std::memcpy(segment.data() + 500000, "XXXXXXXX", 8);
      test::WriteFile(Segment(2), segment);
    }
    const OpenedImage opened = OpenImageFile(First());
    ASSERT_TRUE(opened.source) << opened.why;
    constexpr std::size_t kScanBytes = 256 * 1024;
    std::vector<std::byte> chunk(kScanBytes);
    std::vector<std::uint64_t> failed;
    for (std::uint64_t at = 0; at < card_.size(); at += kScanBytes) {
      const ReadOutcome read = opened.source->ReadAt(at, chunk);
      const std::uint64_t good = read.ok ? read.bytes : read.bytes / 512 * 512;
      ASSERT_EQ(std::memcmp(chunk.data(), card_.data() + at, good), 0) << "at " << at;
      if (read.ok) continue;
      // As a search does after a failed read: the rest sector by sector.
      for (std::uint64_t s = (at + good) / 512; s < (at + kScanBytes) / 512; ++s) {
        const ReadOutcome one = opened.source->ReadAt(s * 512, std::span(chunk).first(512));
        if (!one.ok) {
          failed.push_back(s);
        } else {
          ASSERT_EQ(std::memcmp(chunk.data(), card_.data() + s * 512, 512), 0) << "sector " << s;
        }
      }
    }
    EXPECT_EQ(failed, changed ? Range(2944, 3008) : std::vector<std::uint64_t>{});
  }
}

// An image made by imaging holds zeros where its map says the card could not be read (or was not
// read yet): read with the map beside it, those sectors fail as the card's did.
TEST(MappedImage, SectorsTheMapDoesNotCallRescuedAreUnreadable) {
  TempDir dir;
  const std::string card = NumberedSectors(64);
  std::string image = card;
  std::memset(image.data() + 10 * 512, 0, 2 * 512);   // bad
  std::memset(image.data() + 40 * 512, 0, 24 * 512);  // not tried yet
  test::WriteFile(dir / "card.img", image);
  RescueMap map(64 * 512);
  map.Set(0, 40 * 512, BlockStatus::kFinished);
  map.Set(10 * 512, 2 * 512, BlockStatus::kBadSector);
  test::WriteFile(dir / "card.img.map", FormatMapText(map, {}));

  const OpenedImage beside = OpenImageFile(dir / "card.img");
  ASSERT_TRUE(beside.source) << beside.why;
  std::vector<std::uint64_t> expected = Range(10, 12);
  for (std::uint64_t s = 40; s < 64; ++s) expected.push_back(s);
  EXPECT_EQ(UnreadableSectors(*beside.source, card), expected);
  EXPECT_EQ(beside.source->PlainFileDescriptor(), -1);  // the kernel's copy would not know the map

  // A map named elsewhere (--map) counts the same; without any map the zeros would pass for data.
  fs::rename(dir / "card.img.map", dir / "elsewhere.map");
  const OpenedImage named = OpenImageFile(dir / "card.img", dir / "elsewhere.map");
  ASSERT_TRUE(named.source);
  EXPECT_EQ(UnreadableSectors(*named.source, card), expected);
  const OpenedImage bare = OpenImageFile(dir / "card.img");
  ASSERT_TRUE(bare.source);
  EXPECT_EQ(UnreadableSectors(*bare.source, image), std::vector<std::uint64_t>{});

  // A damaged map is not taken as a whole image: the image is not read.
  test::WriteFile(dir / "card.img.map", "0 ?\n0 512 +\n4096 512 -\n");
  const OpenedImage refused = OpenImageFile(dir / "card.img");
  EXPECT_FALSE(refused.source);
  EXPECT_NE(refused.why.find("damaged"), std::string::npos) << refused.why;
}

TEST(MappedImage, AMapOfNothingButRescuedBytesKeepsTheFastCopy) {
  TempDir dir;
  test::WriteFile(dir / "card.img", NumberedSectors(8));
  RescueMap map(8 * 512);
  map.Set(0, 8 * 512, BlockStatus::kFinished);
  test::WriteFile(dir / "card.img.map", FormatMapText(map, {}));
  const OpenedImage opened = OpenImageFile(dir / "card.img");
  ASSERT_TRUE(opened.source);
  EXPECT_GE(opened.source->PlainFileDescriptor(), 0);
}

}  // namespace
}  // namespace pellora
