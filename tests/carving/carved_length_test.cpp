// Carved files keep their length and say what they are, on a card image made by real tools
// (tests/fixtures/make-runaway-fixtures): photos that lost their second fragment, one with another
// file's block inside, Office 97 files before a card's empty space, files whose format checks every
// byte.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/carving_modes.hpp"
#include "carving/end_finder.hpp"
#include "carving_fixture.hpp"
#include "common/error_log.hpp"
#include "storage/source.hpp"

namespace pellora {
namespace {

struct Placed {
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
  std::string expect;  // whole, exact, cut:ORIGINAL_LENGTH, skip:FOREIGN_BYTES
  std::string name;
};

const std::filesystem::path kImage = std::filesystem::path(PELLORA_CARVING_FIXTURES) / "runaway.img";

std::vector<Placed> Manifest() {
  std::ifstream in(std::filesystem::path(PELLORA_SOURCE_DIR) / "tests/fixtures/carving/runaway.manifest");
  std::vector<Placed> files;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    Placed file;
    fields >> file.offset >> file.length >> file.expect >> file.name;
    files.push_back(file);
  }
  return files;
}

const std::string& ImageBytes() {
  static const std::string bytes = test::ReadFile(kImage);
  return bytes;
}

class CarvedLengthTest : public test::CardSearchTest {
 protected:
  void SetUp() override { OpenCard(kImage); }

  // Photo Search, then Signature Search with every type ticked: every file either wrote.
  std::vector<CarvedFileRecord> RunBoth() {
    std::vector<CarvedFileRecord> files = RunPhotoSearch(app_, request_).files;
    const SignatureSearchKind kind = SignatureKindFor(app_.definition_paths, SearchMode::kSignature);
    TypeChecklist checklist;
    EXPECT_TRUE(FillTypeChecklist(kind.general_file, kind.advance_file, 0, checklist).opened);
    checklist.SetAll(true);
    const CarvingReport signature = RunSignatureSearch(app_, kind, checklist, request_);
    files.insert(files.end(), signature.files.begin(), signature.files.end());
    return files;
  }
};

TEST_F(CarvedLengthTest, EveryFileKeepsItsLengthAndItsVerdictSaysWhatWasChecked) {
  const std::string& image = ImageBytes();
  const std::vector<Placed> placed = Manifest();
  ASSERT_EQ(placed.size(), 8u);
  const std::vector<CarvedFileRecord> files = RunBoth();
  for (const Placed& original : placed) {
    SCOPED_TRACE(original.name);
    const auto carved = std::find_if(files.begin(), files.end(),
                                     [&](const CarvedFileRecord& f) { return f.medium_offset == original.offset; });
    ASSERT_NE(carved, files.end());
    const std::string content = test::ReadFile(carved->path);
    EXPECT_EQ(content.size(), carved->bytes);
    if (original.expect.starts_with("skip:")) {
      // Another file's block inside its run is left out: the photo comes back whole, byte for byte.
      const std::uint64_t foreign = std::stoull(original.expect.substr(5));
      const std::string run = image.substr(original.offset, original.length);
      const auto at =
          static_cast<std::size_t>(std::mismatch(content.begin(), content.end(), run.begin()).first - content.begin());
      EXPECT_EQ(content, run.substr(0, at) + run.substr(at + foreign));
      EXPECT_EQ(carved->verdict.kind, VerdictKind::kWhole);
      EXPECT_EQ(carved->pieces, 2u);
      continue;
    }
    // What was written is the medium's bytes from the file's start, never anything else.
    EXPECT_EQ(content, image.substr(original.offset, content.size()));
    if (original.expect == "whole" || original.expect == "exact") {
      EXPECT_EQ(content.size(), original.length);
      EXPECT_EQ(carved->verdict.kind, original.expect == "whole" ? VerdictKind::kWhole : VerdictKind::kUnchecked);
      continue;
    }
    // A photo that breaks: damaged, cut where its picture stops making sense.
    EXPECT_EQ(carved->verdict.kind, VerdictKind::kDamaged);
    EXPECT_GT(CheckedShare(carved->verdict), 0.0);
    EXPECT_LT(CheckedShare(carved->verdict), 1.0);
    EXPECT_GT(content.size(), original.length / 4);
    const std::uint64_t whole_photo =
        original.expect == "cut" ? original.length : std::stoull(original.expect.substr(4));
    EXPECT_LE(content.size(), 2 * whole_photo);
    // Before the foreign bytes or the empty space, give or take the row they fall in.
    EXPECT_LE(content.size(), original.length + 1024);
  }
  // Nothing whole that is not a file of the card byte for byte, and no run into the empty space.
  for (const CarvedFileRecord& file : files) {
    EXPECT_LT(file.bytes, 16u << 20) << file.path;
    if (file.verdict.kind != VerdictKind::kWhole) continue;
    EXPECT_TRUE(std::any_of(placed.begin(), placed.end(), [&](const Placed& p) {
      const std::uint64_t foreign = p.expect.starts_with("skip:") ? std::stoull(p.expect.substr(5)) : 0;
      return p.offset == file.medium_offset && p.length - foreign == file.bytes;
    })) << file.path;
  }
}

TEST_F(CarvedLengthTest, DamagedPhotosAreNamedInTheErrorLogAndCanBeKeptApart) {
  request_.options.damaged_apart = true;
  const CarvingReport report = RunPhotoSearch(app_, request_);
  std::vector<std::string> damaged;
  for (const CarvedFileRecord& file : report.files) {
    EXPECT_TRUE(std::filesystem::exists(file.path)) << file.path;
    const bool apart = file.path.parent_path().filename() == "Damaged";
    EXPECT_EQ(apart, file.verdict.kind == VerdictKind::kDamaged) << file.path;
    if (apart) damaged.push_back(file.path.filename().string());
  }
  ASSERT_EQ(damaged.size(), 2u);
  EXPECT_EQ(ui_.CarvedVerdicts().size(), report.files.size());
  // The log is UTF-16LE; its ASCII names show up with a NUL after each character.
  const std::string log = test::ReadFile(dir_ / "Error_Log.txt");
  for (const std::string& name : damaged) {
    std::string wide;
    for (const char c : name) wide += std::string{c, '\0'};
    EXPECT_NE(log.find(wide), std::string::npos) << name;
  }
  // A second run numbers on past the damaged files too.
  const CarvingReport again = RunPhotoSearch(app_, request_);
  for (const CarvedFileRecord& file : again.files)
    EXPECT_THAT(damaged, ::testing::Not(::testing::Contains(file.path.filename().string())));
}

// An OLE2 file's FAT must be its own: a header that does not hold up gives no end.
TEST(Ole2End, AFatThatDoesNotHoldUpGivesNoEnd) {
  const std::vector<Placed> placed = Manifest();
  const auto slides =
      std::find_if(placed.begin(), placed.end(), [](const Placed& p) { return p.name == "slides.ppt"; });
  ASSERT_NE(slides, placed.end());
  const std::string original = ImageBytes().substr(slides->offset, slides->length);
  const auto end_of = [](std::string bytes, std::uint64_t limit) {
    const auto* data = reinterpret_cast<const std::byte*>(bytes.data());
    FileBytes file(std::span<const std::byte>(data, bytes.size()), nullptr, 0, limit);
    return FindFileEnd(file);
  };
  EXPECT_EQ(end_of(original, original.size()), original.size());
  struct Case {
    const char* what;
    std::size_t at;
    std::string value;
  };
  const Case cases[] = {
      {"no FAT sectors", 0x2C, std::string(4, '\0')},
      {"a sector size of 1024", 0x1E, std::string("\x0A\x00", 2)},
      {"a FAT sector past the file", 0x4C, std::string("\x00\x10\x00\x00", 4)},
      {"more FAT sectors than listed", 0x2C, std::string("\x05\x00\x00\x00", 4)},
      {"another byte order", 0x1C, std::string("\xFF\xFE", 2)},
  };
  for (const Case& c : cases) {
    std::string broken = original;
    broken.replace(c.at, c.value.size(), c.value);
    EXPECT_EQ(end_of(broken, broken.size()), std::nullopt) << c.what;
  }
  // A limit short of the last sector in use: the file cannot be all there.
  EXPECT_EQ(end_of(original, original.size() - 512), std::nullopt);
}

}  // namespace
}  // namespace pellora
