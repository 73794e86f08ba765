// Carved files end where their format ends, on a card image of files made by real tools
// (tests/fixtures/make-carving-fixtures): photos, raws, videos, audio, documents and archives, each
// on a sector boundary among random bytes, and a few damaged ones.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "carving/end_finder.hpp"
#include "carving_fixture.hpp"
#include "storage/source.hpp"

namespace pellora {
namespace {

struct FixtureFile {
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
  std::string search;  // photo, video, signature
  bool damaged = false;
  std::string name;
};

const std::filesystem::path kImage = std::filesystem::path(PELLORA_CARVING_FIXTURES) / "formats.img";

std::vector<FixtureFile> Manifest() {
  std::ifstream in(std::filesystem::path(PELLORA_SOURCE_DIR) / "tests/fixtures/carving/formats.manifest");
  std::vector<FixtureFile> files;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    FixtureFile file;
    std::string expect;
    fields >> file.offset >> file.length >> file.search >> expect >> file.name;
    file.damaged = expect == "sectors";
    files.push_back(file);
  }
  return files;
}

const std::string& ImageBytes() {
  static const std::string bytes = test::ReadFile(kImage);
  return bytes;
}

TEST(FormatEnds, EachFinderGivesTheFileItsLengthAndADamagedFileNone) {
  const std::string& image = ImageBytes();
  const auto shared =
      std::make_shared<const std::vector<std::byte>>(reinterpret_cast<const std::byte*>(image.data()),
                                                     reinterpret_cast<const std::byte*>(image.data() + image.size()));
  MemorySource medium(shared);
  const std::vector<FixtureFile> files = Manifest();
  ASSERT_GE(files.size(), 30u);
  for (const FixtureFile& file : files) {
    SCOPED_TRACE(file.name);
    // Only the first sector is handed over; the rest is read from the medium on demand.
    FileBytes bytes(std::span<const std::byte>(shared->data() + file.offset, 512), &medium, file.offset,
                    image.size() - file.offset);
    ASSERT_NE(EndFinderFor(bytes.Upto(0, 512)), nullptr);
    const FileEnd end = FindFileEnd(bytes);
    if (file.damaged) {
      EXPECT_EQ(end, std::nullopt);
    } else {
      EXPECT_EQ(end, file.length);
    }
  }
}

// The three searches over the fixture with the definition files that ship, every type ticked and
// the Thorough pass on: what they write, by search.
class FormatEndSearchTest : public test::ShippedSearchesTest {
 protected:
  void SetUp() override { SetUpImage(kImage); }

  // Every carved file of each search, by its contents. A video written anew beside one whose index
  // is gone is not a piece of the card: it is kept apart in rebuilt_, by the name of the one found.
  std::map<std::string, std::vector<std::string>> RunAll() {
    ShippedSearchesTest::RunAll();
    std::map<std::string, std::vector<std::string>> contents;
    for (const auto& [search, files] : carved_) {
      for (const Carved& file : files) {
        const std::string stem = file.path.stem().string();
        if (stem.ends_with("_rebuilt"))
          rebuilt_[search].push_back(stem.substr(0, stem.size() - 8) + file.path.extension().string());
        else
          contents[search].push_back(file.content);
      }
    }
    return contents;
  }

  std::map<std::string, std::vector<std::string>> rebuilt_;
};

TEST_F(FormatEndSearchTest, EveryFileComesBackExactAndNothingIsCutOutOfAnother) {
  const std::string& image = ImageBytes();
  const std::vector<FixtureFile> files = Manifest();
  auto carved = RunAll();
  // What each file should come back as: itself, or for a damaged one whole sectors up to the next
  // file, as without format ends (a damaged photo: its clean part).
  std::vector<std::string> expected;
  std::uint64_t original_bytes = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const FixtureFile& file = files[i];
    original_bytes += file.length;
    const std::vector<std::string>& found = carved[file.search];
    if (file.damaged && file.name.ends_with(".jpg")) {
      // A photo cut short is cut again where its decode breaks: after its last clean rows.
      const std::string whole = image.substr(file.offset, file.length);
      const auto cut = std::find_if(found.begin(), found.end(), [&](const std::string& c) {
        return c.size() > file.length / 4 && c.size() <= file.length && whole.starts_with(c);
      });
      ASSERT_NE(cut, found.end()) << file.name;
      expected.push_back(*cut);
      continue;
    }
    const std::uint64_t end = file.damaged ? files.at(i + 1).offset : file.offset + file.length;
    expected.push_back(image.substr(file.offset, end - file.offset));
    EXPECT_THAT(found, ::testing::Contains(expected.back())) << file.name;
  }
  // Every carved file is one of those: the preview inside the raw and the pictures inside the
  // documents started none. (A file that two searches' definitions know, an Ogg as audio and as
  // video, or a pass's, an EPUB as a ZIP and as an EPUB, comes back whole from each.)
  std::uint64_t carved_bytes = 0;
  for (const auto& [search, contents] : carved) {
    for (const std::string& content : contents) {
      carved_bytes += content.size();
      EXPECT_THAT(expected, ::testing::Contains(content)) << search << ": a piece of " << content.size() << " bytes";
    }
  }
  EXPECT_LE(carved_bytes, original_bytes * 105 / 100);
  // Only the clip whose later sectors were overwritten lost its index and is rebuilt beside itself
  // from its sibling; the whole clips are not.
  EXPECT_THAT(rebuilt_["video"], ::testing::ElementsAre("MP400001.MP4"));
  EXPECT_EQ(rebuilt_.size(), 1u);
}

TEST_F(FormatEndSearchTest, WholeSectorsKeepTheRuleOfSignaturesAndMaximumSizes) {
  const std::string& image = ImageBytes();
  request_.options.cut_at_format_end = false;
  auto carved = RunAll();
  const std::vector<FixtureFile> files = Manifest();
  const auto raw = std::find_if(files.begin(), files.end(), [](const FixtureFile& f) { return f.name == "raw.dng"; });
  ASSERT_NE(raw, files.end());
  // The raw is cut at its preview, which comes out as a photo of its own.
  const std::uint64_t preview = raw->offset + 2048;
  EXPECT_THAT(carved["photo"], ::testing::Contains(image.substr(raw->offset, preview - raw->offset)));
  for (const std::string& content : carved["photo"]) EXPECT_EQ(content.size() % 512, 0u);
  for (const FixtureFile& file : files) {
    SCOPED_TRACE(file.name);
    const std::vector<std::string>& found = carved[file.search];
    EXPECT_TRUE(std::none_of(found.begin(), found.end(), [&](const std::string& c) {
      return c == image.substr(file.offset, file.length);
    })) << "carved to the byte without format ends";
  }
}

}  // namespace
}  // namespace pellora
