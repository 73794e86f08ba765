// Never write to the card, never claim what was not done: destinations compared by device, a full
// destination, damaged containers, the map beside an image, as a person meets them with pellora-cli.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>

#include "support/cli_runner.hpp"
#include "support/faulty_medium.hpp"
#include "support/small_mount.hpp"
#include "support/temp_dir.hpp"

namespace pellora {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using ::testing::HasSubstr;

constexpr const char* kRefused = "Please select only different drive to save the recovered data.";

std::string Head(const fs::path& file, std::uint64_t bytes) { return test::ReadFile(file).substr(0, bytes); }

std::vector<fs::path> FilesBelow(const fs::path& root) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file()) files.push_back(entry.path());
  return files;
}

// The sample card with an ext2 file system in 8 MiB after its end: a loop device over that part of
// the file, mounted, is a folder whose bytes lie in the card's own image file, though no path says so.
class CardMountedThroughALoop : public ::testing::Test {
 protected:
  void SetUp() override {
    card_ = dir_ / "card.img";
    fs::copy_file(test::SampleCard(), card_);
    card_bytes_ = fs::file_size(card_);
    fs::resize_file(card_, card_bytes_ + kExt2Bytes);
    const fs::path mkfs = test::FindTool("mkfs.ext2");
    if (mkfs.empty()) GTEST_SKIP() << "mkfs.ext2 is missing: the loop-device tests are skipped";
    const test::CliResult made =
        test::RunProgram(mkfs, {"-q", "-F", "-E", "offset=" + std::to_string(card_bytes_), card_.string(), "8M"});
    ASSERT_EQ(made.exit_code, 0) << made.err;
    part_ = std::make_unique<test::LoopDevice>(card_, card_bytes_, kExt2Bytes);
    if (!part_->Unavailable().empty()) GTEST_SKIP() << part_->Unavailable();
    mounted_ = std::make_unique<test::Mount>(part_->Device(), "ext2");
    if (!mounted_->Unavailable().empty()) GTEST_SKIP() << mounted_->Unavailable();
    before_ = Head(card_, card_bytes_);
  }
  void TearDown() override {
    // Whatever was refused, the card's bytes are as they were.
    if (!before_.empty()) {
      EXPECT_TRUE(Head(card_, card_bytes_) == before_) << "the card was written to";
    }
  }

  static constexpr std::uint64_t kExt2Bytes = 8 << 20;
  TempDir dir_;
  fs::path card_;
  std::uint64_t card_bytes_ = 0;
  std::unique_ptr<test::LoopDevice> part_;
  std::unique_ptr<test::Mount> mounted_;
  std::string before_;
};

TEST_F(CardMountedThroughALoop, ASaveOrACarveOntoTheCardIsRefusedBeforeAnythingIsWritten) {
  const fs::path on_card = mounted_->Path() / "recovered";
  // The image attached as itself, and the same file reached through a second loop device.
  test::LoopDevice whole(card_);
  ASSERT_TRUE(whole.Unavailable().empty()) << whole.Unavailable();
  for (const std::string& drive : {card_.string(), whole.Device().string()}) {
    const test::CliResult saved =
        test::RunCli({"--image", drive, "basic", "--drive", drive, "--partition", "1", "--save", on_card.string()});
    EXPECT_EQ(saved.exit_code, 1) << drive;
    EXPECT_THAT(saved.err, HasSubstr(kRefused)) << drive;
    EXPECT_FALSE(fs::exists(on_card)) << drive;
    const test::CliResult carved =
        test::RunCli({"--image", drive, "photo", "--drive", drive, "--dest", mounted_->Path().string()});
    EXPECT_EQ(carved.exit_code, 1) << drive;
    EXPECT_THAT(carved.err, HasSubstr(kRefused)) << drive;
    EXPECT_FALSE(fs::exists(mounted_->Path() / "Pellora")) << drive;
  }
  // The same save elsewhere goes ahead.
  const test::CliResult elsewhere = test::RunCli({"--image", card_.string(), "basic", "--drive", card_.string(),
                                                  "--partition", "1", "--save", (dir_ / "ok").string()});
  EXPECT_EQ(elsewhere.exit_code, 0) << elsewhere.err;
}

TEST_F(CardMountedThroughALoop, ImagingNeverWritesItsImageOrMapOntoTheDrive) {
  test::LoopDevice whole(card_);
  ASSERT_TRUE(whole.Unavailable().empty()) << whole.Unavailable();
  const std::string drive = whole.Device().string();
  struct Case {
    std::string out;
    std::string map;
    const char* says;
  };
  const Case cases[] = {
      {card_.string(), (dir_ / "x.map").string(), "is the drive being imaged itself"},
      {(dir_ / "copy.img").string(), (mounted_->Path() / "copy.map").string(), "lies on the drive being imaged"},
      {(mounted_->Path() / "copy.img").string(), (dir_ / "y.map").string(), "lies on the drive being imaged"},
  };
  for (const Case& c : cases) {
    const test::CliResult run =
        test::RunCli({"--image", drive, "image", "--drive", drive, "--out", c.out, "--map", c.map});
    EXPECT_EQ(run.exit_code, 1) << c.out;
    EXPECT_THAT(run.err, HasSubstr(c.says)) << c.out;
  }
}

// A FUSE file system whose storage cannot be seen: without a terminal the question is written
// down with the answer taken, No, and nothing is written.
TEST(UnknownStorage, ADestinationInAFuseMountIsAskedAboutAndNoWritesNothing) {
  TempDir dir;
  test::WriteFile(dir / "medium.img", std::string(1 << 20, '\0'));
  test::FaultyMediumMount fuse(dir / "medium.img", {});
  if (!fuse.Unavailable().empty()) GTEST_SKIP() << fuse.Unavailable();
  const fs::path inside = fuse.File().parent_path() / "recovered";
  const test::CliResult asked =
      test::RunCli({"--image", test::SampleCard().string(), "basic", "--drive", test::SampleCard().string(),
                    "--partition", "1", "--save", inside.string()});
  EXPECT_EQ(asked.exit_code, 1) << asked.err;
  EXPECT_THAT(asked.err, HasSubstr("lies in a FUSE file system"));
  EXPECT_THAT(asked.err, HasSubstr("Do you want to write there anyway? [y/N] no"));
  EXPECT_FALSE(fs::exists(inside));
}

// A destination of 3 MiB takes part of the sample card: the person is asked first; going on, every
// selected file is saved whole or named, the counts add up, and the file cut by the full disk is set
// aside under a name that says so, with the bytes really written.
TEST(FullDestination, TheEndOfASaveCountsEveryFileAndNoCutFileKeepsItsName) {
  TempDir dir;
  const test::CliResult healthy =
      test::RunCli({"--json", "--image", test::SampleCard().string(), "basic", "--drive", test::SampleCard().string(),
                    "--partition", "1", "--save", (dir / "healthy").string()});
  ASSERT_EQ(healthy.exit_code, 0) << healthy.err;
  test::SmallTmpfs small(3 << 20);
  if (!small.Unavailable().empty()) GTEST_SKIP() << small.Unavailable();
  const std::vector<std::string> save = {
      "--json", "--image", test::SampleCard().string(), "basic", "--drive", test::SampleCard().string(), "--partition",
      "1",      "--save",  small.Path().string()};

  // Asked before anything is written; No (the default) writes nothing.
  const test::CliResult declined = test::RunCli(save);
  EXPECT_EQ(declined.exit_code, 1);
  EXPECT_THAT(declined.err, HasSubstr("do not fit the free space of the destination: nothing was saved"));
  EXPECT_EQ(nlohmann::json::parse(declined.out)["save"]["end"], "no room");
  EXPECT_TRUE(FilesBelow(small.Path()).empty());

  std::vector<std::string> anyway = save;
  anyway.insert(anyway.begin(), "--yes");
  const test::CliResult run = test::RunCli(anyway);
  EXPECT_EQ(run.exit_code, 1);
  const nlohmann::json s = nlohmann::json::parse(run.out)["save"];
  EXPECT_EQ(s["end"], "out of space");
  EXPECT_EQ(s["message"], nullptr);  // no "saved successfully"
  const auto count = [&](const char* key) { return s[key].get<std::uint64_t>(); };
  EXPECT_EQ(count("files_saved") + count("files_damaged") + count("files_incomplete") + count("files_not_saved") +
                count("files_not_reached") + count("files_kept") + count("invalid_entries"),
            count("files_selected"));
  EXPECT_GT(count("files_not_saved"), 0u);
  EXPECT_EQ(count("files_not_reached"), 0u);  // each is named instead
  std::size_t named_not_saved = 0;
  std::size_t incomplete = 0;
  for (const auto& item : s["unsaved"]) {
    if (item["state"] == "not written") {
      ++named_not_saved;
      EXPECT_EQ(item["cause"], "no space");
      EXPECT_FALSE(fs::exists(item["path"].get<std::string>()));
    }
    if (item["state"] != "incomplete") continue;
    ++incomplete;
    const fs::path kept = item["path"].get<std::string>();
    EXPECT_THAT(kept.filename().string(), HasSubstr(" (incomplete)"));
    // Its line gives the bytes really in the file.
    // (Read by hand: GCC 12 warns falsely inside <regex> in the sanitizer build.)
    const std::string reason = item["reason"];
    const std::size_t of = reason.find(" of ");
    ASSERT_TRUE(of != std::string::npos && of > 0 && reason.find(" bytes written", of) != std::string::npos) << reason;
    const std::string written = reason.substr(0, of);
    ASSERT_TRUE(std::all_of(written.begin(), written.end(), [](char c) { return c >= '0' && c <= '9'; })) << reason;
    if (fs::exists(kept)) {
      EXPECT_EQ(std::to_string(fs::file_size(kept)), written) << reason;
    }
  }
  EXPECT_EQ(named_not_saved, count("files_not_saved"));
  EXPECT_LE(incomplete, 1u);
  // Every file under its own name is the whole file.
  for (const fs::path& file : FilesBelow(small.Path())) {
    if (file.filename().string().find(" (incomplete)") != std::string::npos) continue;
    const fs::path relative = fs::relative(file, small.Path());
    EXPECT_EQ(test::ReadFile(file), test::ReadFile(dir / "healthy" / relative)) << relative;
  }
}

// Photo Search into the same small destination: the photo cut by the full disk is not counted,
// and it is named, set aside with the bytes it got.
TEST(FullDestination, ACarvedFileCutByAFullDiskIsNamedAndNotCounted) {
  test::SmallTmpfs small(3 << 20);
  if (!small.Unavailable().empty()) GTEST_SKIP() << small.Unavailable();
  const test::CliResult run = test::RunCli({"--json", "--image", test::SampleCard().string(), "photo", "--drive",
                                            test::SampleCard().string(), "--dest", small.Path().string()});
  EXPECT_EQ(run.exit_code, 1);
  const nlohmann::json j = nlohmann::json::parse(run.out);
  ASSERT_EQ(j["cut"].size(), 1u) << run.out;
  const fs::path kept = j["cut"][0]["kept_as"].get<std::string>();
  if (!kept.empty()) {
    EXPECT_THAT(kept.filename().string(), HasSubstr(" (incomplete)"));
    EXPECT_EQ(fs::file_size(kept), j["cut"][0]["bytes"].get<std::uint64_t>());
  }
  EXPECT_THAT(j["end_message"].get<std::string>(), HasSubstr("cut short and is not counted"));
  std::uint64_t counted = 0;
  for (const auto& type : j["types"]) counted += type["files"].get<std::uint64_t>();
  std::uint64_t whole = 0;
  for (const fs::path& file : FilesBelow(small.Path()))
    whole += file.filename().string().find(" (incomplete)") == std::string::npos ? 1 : 0;
  EXPECT_EQ(counted, whole);
}

// The sample card acquired by ewfacquire (uncompressed, so that the card's bytes can be found in
// the segment), then one chunk in the middle of IMG_0001.JPG changed: Basic Search still lists the
// card, but the photo is saved as damaged with that chunk's 64 sectors unreadable, never as saved,
// the end says what could not be read, and imaging it maps those sectors as bad.
TEST(DamagedContainer, AnE01ChunkThatFailsItsChecksumIsAReadErrorForSearchesSavesAndImaging) {
  const fs::path ewfacquire = test::FindTool("ewfacquire");
  if (ewfacquire.empty()) GTEST_SKIP() << "ewfacquire (ewf-tools) is missing: the damaged E01 test is skipped";
  TempDir dir;
  const test::CliResult acquired =
      test::RunProgram(ewfacquire, {"-u", "-q", "-t", (dir / "card").string(), "-c", "none", "-b", "64", "-m",
                                    "removable", test::SampleCard().string()});
  ASSERT_EQ(acquired.exit_code, 0) << acquired.err;
  const fs::path image = dir / "card.E01";
  std::string e01 = test::ReadFile(image);
  // Sector 9600 starts a chunk of 64 sectors inside the photo (its data begins at sector 9492).
  const std::string marker = test::ReadFile(test::SampleCard()).substr(9600 * 512, 64);
  const std::size_t at = e01.find(marker);
  ASSERT_NE(at, std::string::npos);
  for (std::size_t i = at; i < at + 16; ++i) e01[i] = static_cast<char>(~e01[i]);
  test::WriteFile(image, e01);

  const test::CliResult saved = test::RunCli({"--json", "--image", image.string(), "basic", "--drive", image.string(),
                                              "--partition", "1", "--save", (dir / "out").string()});
  EXPECT_EQ(saved.exit_code, 1);
  const nlohmann::json s = nlohmann::json::parse(saved.out)["save"];
  EXPECT_EQ(s["message"], nullptr);
  std::map<std::string, std::uint64_t> damaged;
  for (const auto& item : s["unsaved"])
    if (item["state"] == "damaged")
      damaged[fs::relative(item["path"].get<std::string>(), dir / "out").string()] = item["unreadable_bytes"];
  EXPECT_EQ(damaged, (std::map<std::string, std::uint64_t>{{"DCIM/100PELLO/IMG_0001.JPG", 64 * 512}}));
  EXPECT_EQ(s["unreadable"]["bytes"], 64 * 512);
  EXPECT_EQ(s["unreadable"]["text"], "0.031 MB could not be read (1 area).");

  const test::CliResult imaged = test::RunCli(
      {"--json", "--image", image.string(), "image", "--drive", image.string(), "--out", (dir / "copy.img").string()});
  EXPECT_EQ(nlohmann::json::parse(imaged.out)["unreadable"], 64 * 512) << imaged.out;
}

// A split set with its second part gone is named when attached, keeps its size, and its search
// goes on past the missing part.
TEST(DamagedContainer, ASplitSetWithAMissingPartIsNamedAndKeepsItsPlaces) {
  TempDir dir;
  const std::string card = test::ReadFile(test::SampleCard());
  constexpr std::size_t kPart = 50 << 20;
  for (std::size_t part = 0; part * kPart < card.size(); ++part)
    test::WriteFile(dir / ("card.00" + std::to_string(part + 1)), card.substr(part * kPart, kPart));
  fs::remove(dir / "card.003");
  const std::string first = (dir / "card.001").string();
  const test::CliResult run = test::RunCli(
      {"--json", "--image", first, "sectors", "--drive", first, "--sector", std::to_string(card.size() / 512 - 1)});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_THAT(run.err, HasSubstr("card.003 is missing"));
}

// An image made of a failing card, its map beside it: the photo whose sectors the map calls bad is
// saved as damaged, as it is when saved straight from the card; with no map the zeros would pass.
TEST(MapBesideImage, AFileTheMapCallsUnreadableIsSavedAsDamaged) {
  TempDir dir;
  std::string card = test::ReadFile(test::SampleCard());
  // 16 sectors in the middle of IMG_0001.JPG (the partition at 8192, the photo's data at 1300 of it).
  constexpr std::uint64_t kBad = 9692;
  std::fill_n(card.begin() + static_cast<std::ptrdiff_t>(kBad * 512), 16 * 512, '\0');
  const fs::path image = dir / "card.img";
  test::WriteFile(image, card);
  test::WriteFile(dir / "card.img.map", "0 +\n0 " + std::to_string(kBad * 512) + " +\n" + std::to_string(kBad * 512) +
                                            " 8192 -\n" + std::to_string(kBad * 512 + 8192) + " " +
                                            std::to_string(card.size() - kBad * 512 - 8192) + " +\n");
  const test::CliResult run = test::RunCli({"--json", "--image", image.string(), "basic", "--drive", image.string(),
                                            "--partition", "1", "--save", (dir / "out").string()});
  EXPECT_EQ(run.exit_code, 1);
  const nlohmann::json s = nlohmann::json::parse(run.out)["save"];
  std::map<std::string, std::uint64_t> damaged;
  for (const auto& item : s["unsaved"])
    if (item["state"] == "damaged")
      damaged[fs::relative(item["path"].get<std::string>(), dir / "out").string()] = item["unreadable_bytes"];
  EXPECT_EQ(damaged, (std::map<std::string, std::uint64_t>{{"DCIM/100PELLO/IMG_0001.JPG", 8192}}));
  EXPECT_EQ(s["unreadable"]["areas"], 1);
}

}  // namespace
}  // namespace pellora
