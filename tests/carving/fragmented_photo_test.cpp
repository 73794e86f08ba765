// Photo Search on cards whose photos lie in pieces, written by real tools
// (tests/fixtures/make-fragment-fixtures): a quick-formatted FAT32 card whose photos filled the
// holes deleted files left (two, three and four pieces, one whose first piece lies after its
// second), and ext2 volumes whose photos carry an indirect block inside their run. The truth is
// where The Sleuth Kit saw each file before the format.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "app/carving_modes.hpp"
#include "carving_fixture.hpp"
#include "support/exfat_image.hpp"

namespace pellora {
namespace {

struct TruePhoto {
  std::string name;
  std::uint64_t size = 0;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> runs;
  std::string bytes;
  bool OutOfOrder() const {
    for (std::size_t i = 1; i < runs.size(); ++i)
      if (runs[i].first < runs[i - 1].first) return true;
    return false;
  }
};

std::filesystem::path Image(const std::string& name) {
  return std::filesystem::path(PELLORA_CARVING_FIXTURES) / (name + ".img");
}

std::vector<TruePhoto> Truth(const std::string& name) {
  std::ifstream in(std::filesystem::path(PELLORA_SOURCE_DIR) / "tests/fixtures/carving" / (name + ".truth"));
  const std::string image = test::ReadFile(Image(name));
  std::vector<TruePhoto> photos;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string kind;
    std::string runs;
    TruePhoto photo;
    fields >> kind >> photo.name >> photo.size >> runs;
    if (kind != "photo") continue;
    std::istringstream list(runs);
    for (std::string run; std::getline(list, run, ',');) {
      const std::size_t plus = run.find('+');
      const std::uint64_t offset = std::stoull(run.substr(0, plus));
      const std::uint64_t length = std::stoull(run.substr(plus + 1));
      photo.runs.emplace_back(offset, length);
      photo.bytes += image.substr(offset, length);
    }
    photos.push_back(std::move(photo));
  }
  return photos;
}

class FragmentedPhotoTest : public test::CardSearchTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override { OpenCard(Image(GetParam())); }

  // The carved files by where they start on the card.
  static std::map<std::uint64_t, CarvedFileRecord> ByStart(CarvingReport report) {
    std::map<std::uint64_t, CarvedFileRecord> files;
    for (CarvedFileRecord& file : report.files) files[file.medium_offset] = std::move(file);
    return files;
  }
  std::map<std::uint64_t, CarvedFileRecord> Search(bool rebuild) {
    request_.options.rebuild_photos = rebuild;
    return ByStart(RunPhotoSearch(app_, request_));
  }
};

// Every photo of the card comes back byte for byte and whole, and what is marked whole is a photo
// of the card.
void ExpectEveryPhotoWhole(const std::vector<TruePhoto>& photos,
                           const std::map<std::uint64_t, CarvedFileRecord>& files) {
  ASSERT_FALSE(photos.empty());
  for (const TruePhoto& photo : photos) {
    SCOPED_TRACE(photo.name + " in " + std::to_string(photo.runs.size()) + " pieces" +
                 (photo.OutOfOrder() ? ", out of order" : ""));
    const auto found = files.find(photo.runs.front().first);
    ASSERT_NE(found, files.end());
    EXPECT_EQ(test::ReadFile(found->second.path), photo.bytes);
    EXPECT_EQ(found->second.verdict.kind, VerdictKind::kWhole);
    EXPECT_EQ(found->second.pieces, photo.runs.size() > 1 ? photo.runs.size() : 0u);
  }
  std::map<std::string, const TruePhoto*> by_bytes;
  for (const TruePhoto& photo : photos) by_bytes[photo.bytes] = &photo;
  for (const auto& [offset, file] : files) {
    if (file.verdict.kind == VerdictKind::kWhole) {
      EXPECT_TRUE(by_bytes.contains(test::ReadFile(file.path))) << file.path;
    }
  }
}

TEST_P(FragmentedPhotoTest, EveryPhotoComesBackByteForByteAndSaysItIsWhole) {
  ExpectEveryPhotoWhole(Truth(GetParam()), Search(true));
}

// Signature Search, told to look for JPEGs by a definition file of its own, rebuilds them alike,
// whether its general file or only its advance file names them.
TEST_P(FragmentedPhotoTest, SignatureSearchRebuildsTheJpegsItMeets) {
  const std::string jpeg =
      test::DefinitionEntry("JPG", 67108864, "FFD8FFE0") + test::DefinitionEntry("JPG", 67108864, "FFD8FFE1");
  const std::string other = test::DefinitionEntry("MP4", 67108864, "6674797069736F6D", 5);
  struct Files {
    std::string general;
    std::string advance;
  };
  for (const Files& files : {Files{jpeg, ""}, Files{other, jpeg}}) {
    SCOPED_TRACE(files.general == jpeg ? "photos in the general file" : "photos in the advance file only");
    const std::filesystem::path folder = dir_ / (files.general == jpeg ? "general" : "advance");
    std::filesystem::create_directories(folder);
    const SignatureSearchKind kind{"Signature", folder / "sig.dll", folder / "sig-adv.dll"};
    test::WriteFile(kind.general_file, files.general);
    test::WriteFile(kind.advance_file, files.advance);
    TypeChecklist checklist;
    ASSERT_TRUE(FillTypeChecklist(kind.general_file, kind.advance_file, 0, checklist).opened);
    request_.destination = folder;
    ExpectEveryPhotoWhole(Truth(GetParam()), ByStart(RunSignatureSearch(app_, kind, checklist, request_)));
  }
}

// Carved in one run, a photo in pieces is never called whole: its run either stops where the
// next file begins or carries a foreign block.
TEST_P(FragmentedPhotoTest, WithoutRebuildingAPhotoInPiecesIsDamaged) {
  const std::vector<TruePhoto> photos = Truth(GetParam());
  const std::map<std::uint64_t, CarvedFileRecord> files = Search(false);
  for (const TruePhoto& photo : photos) {
    if (photo.runs.size() == 1) continue;
    SCOPED_TRACE(photo.name);
    const auto found = files.find(photo.runs.front().first);
    ASSERT_NE(found, files.end());
    EXPECT_EQ(found->second.verdict.kind, VerdictKind::kDamaged);
    EXPECT_NE(test::ReadFile(found->second.path), photo.bytes);
    EXPECT_EQ(found->second.pieces, 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Cards, FragmentedPhotoTest, ::testing::Values("fragments-fat32", "fragments-ext2"),
                         [](const auto& param_info) { return std::string(param_info.param).substr(10); });

}  // namespace
}  // namespace pellora

namespace pellora {
namespace {

// exFAT of 128 KiB clusters (fixtures/make-exfat-photo-fixture): a baseline photo in two pieces, a
// progressive one in four and a small one, deleted. Wrong bytes in a progressive photo's later scan
// may decode without a complaint up to a later piece's end marker; the piece is still found.
class ExfatPhotoPiecesTest : public test::CardSearchTest {};

TEST_F(ExfatPhotoPiecesTest, PhotoSearchRebuildsTheProgressivePhotoOfFourPieces) {
  OpenCard(test::ExfatFixture("exfat-photos-128k.img"));
  std::vector<TruePhoto> photos;
  for (const test::ExfatTruePhoto& photo : test::ExfatTruePhotos())
    photos.push_back({photo.name, photo.bytes.size(), photo.runs, photo.bytes});
  ASSERT_EQ(photos.size(), 3u);
  std::map<std::uint64_t, CarvedFileRecord> files;
  for (CarvedFileRecord& file : RunPhotoSearch(app_, request_).files) files[file.medium_offset] = std::move(file);
  ExpectEveryPhotoWhole(photos, files);
}

}  // namespace
}  // namespace pellora
