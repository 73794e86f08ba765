// Imaging a card served with real read errors (FUSE), with GNU ddrescue as the judge of the map.

#include <gtest/gtest.h>
#include <signal.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstring>
#include <map>
#include <thread>

#include "imaging/map_file.hpp"
#include "support/cli_runner.hpp"
#include "support/faulty_medium.hpp"
#include "support/temp_dir.hpp"

namespace pellora {
namespace {

using test::FaultyMediumMount;
using test::MediumFaults;
using test::TempDir;

// On the sample card: 16 sectors in the middle of IMG_0001.JPG, 4 in MVI_0007.AVI, 8 in free space.
const MediumFaults kFaults = {.bad = {{9692, 16}, {13352, 4}, {200000, 8}}, .hang = {}, .gone_from = {}};

std::vector<std::uint64_t> InjectedSectors(const MediumFaults& faults) {
  std::vector<std::uint64_t> sectors;
  for (const auto& [first, count] : faults.bad)
    for (std::uint64_t s = first; s < first + count; ++s) sectors.push_back(s);
  return sectors;
}

bool Injected(const MediumFaults& faults, std::uint64_t sector) {
  for (const auto& [first, count] : faults.bad)
    if (sector >= first && sector < first + count) return true;
  return false;
}

std::vector<MapBlock> MapBlocks(const std::filesystem::path& map) {
  const MapFileRead read = ReadMapFile(map);
  EXPECT_TRUE(read.map) << read.error;
  return read.map ? read.map->Blocks() : std::vector<MapBlock>{};
}

class FailingCardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    medium_ = std::make_unique<FaultyMediumMount>(test::SampleCard(), kFaults);
    if (!medium_->Unavailable().empty()) GTEST_SKIP() << medium_->Unavailable();
  }

  test::CliResult Image(const std::vector<std::string>& more = {}) {
    std::vector<std::string> arguments = {"--image", Drive(), "image", "--drive", Drive(), "--out", Out()};
    arguments.insert(arguments.end(), more.begin(), more.end());
    return test::RunCli(arguments);
  }
  std::string Drive() const { return medium_->File().string(); }
  std::string Out() const { return (dir_ / "card.img").string(); }
  std::string Map() const { return Out() + ".map"; }

  // The image holds every readable sector of the card and zeros for the injected ones.
  void ExpectImageOfCard() {
    const std::string card = test::ReadFile(test::SampleCard());
    const std::string image = test::ReadFile(Out());
    ASSERT_EQ(image.size(), card.size());
    for (std::size_t s = 0; s < card.size() / 512; ++s) {
      if (Injected(kFaults, s)) {
        ASSERT_EQ(image.substr(s * 512, 512), std::string(512, '\0')) << "sector " << s;
      } else if (std::memcmp(image.data() + s * 512, card.data() + s * 512, 512) != 0) {
        FAIL() << "sector " << s << " differs from the card";
      }
    }
  }

  TempDir dir_;
  std::unique_ptr<FaultyMediumMount> medium_;
};

TEST_F(FailingCardTest, TheImageKeepsEveryReadableByteAndDdrescueReadsAndContinuesItsMap) {
  const test::CliResult run = Image({"--retries", "1"});
  ASSERT_EQ(run.exit_code, 0) << run.err << run.out;
  EXPECT_NE(run.out.find("Imaging is complete: 167757824 bytes rescued, 14336 bytes unreadable."), std::string::npos)
      << run.out;
  ExpectImageOfCard();

  const auto ddrescuelog = test::FindTool("ddrescuelog");
  const auto ddrescue = test::FindTool("ddrescue");
  if (ddrescuelog.empty() || ddrescue.empty()) GTEST_SKIP() << "gddrescue is not installed: the map is not judged";
  const test::CliResult listed = test::RunProgram(ddrescuelog, {"-l-", Map()});
  ASSERT_EQ(listed.exit_code, 0) << listed.err;
  std::string expected;
  for (const std::uint64_t s : InjectedSectors(kFaults)) expected += std::to_string(s) + "\n";
  EXPECT_EQ(listed.out, expected);

  // ddrescue goes on from our map: nothing is left to copy, the bad sectors are tried again and stay.
  const std::vector<MapBlock> before = MapBlocks(Map());
  const test::CliResult continued = test::RunProgram(ddrescue, {"-r1", "-q", Drive(), Out(), Map()});
  EXPECT_EQ(continued.exit_code, 0) << continued.err;
  EXPECT_EQ(MapBlocks(Map()), before);
  ExpectImageOfCard();
}

TEST_F(FailingCardTest, ARunKilledMidwayAndStartedAgainGivesTheSameImageAndMap) {
  for (const int after_ms : {60, 250}) {
    const pid_t pid = test::StartProgram(
        PELLORA_CLI, {"--no-system-drives", "--image", Drive(), "image", "--drive", Drive(), "--out", Out()});
    std::this_thread::sleep_for(std::chrono::milliseconds(after_ms));
    ::kill(pid, SIGKILL);
    test::WaitProgram(pid);
  }
  const test::CliResult run = Image();
  ASSERT_EQ(run.exit_code, 0) << run.err << run.out;
  ExpectImageOfCard();
  const std::vector<MapBlock> resumed = MapBlocks(Map());

  std::filesystem::remove(Out());
  std::filesystem::remove(Map());
  ASSERT_EQ(Image().exit_code, 0);
  EXPECT_EQ(MapBlocks(Map()), resumed);
}

// Basic Search straight on the failing card: the same tree as on the healthy card; saving everything
// gives every untouched file byte for byte, and the two files with unreadable sectors at full
// length, right in every readable sector, named as damaged.
TEST_F(FailingCardTest, BasicSearchOnTheFailingCardFindsTheSameTreeAndSavesEveryReadableByte) {
  const auto basic = [&](const std::string& drive, const std::filesystem::path& out) {
    const test::CliResult run = test::RunCli(
        {"--json", "--image", drive, "basic", "--drive", drive, "--partition", "1", "--save", out.string()});
    return std::make_pair(run.exit_code, nlohmann::json::parse(run.out.empty() ? "{}" : run.out));
  };
  auto [healthy_exit, healthy] = basic(test::SampleCard().string(), dir_ / "healthy");
  auto [failing_exit, failing] = basic(Drive(), dir_ / "failing");
  ASSERT_EQ(healthy_exit, 0);
  EXPECT_EQ(failing_exit, 1);  // not everything came whole
  // The same tree; the lost-folder node takes the time of the search.
  for (nlohmann::json* tree : {&failing, &healthy})
    for (auto& child : (*tree)["root"]["children"])
      if (child["name"] == "ZYD_Miscellaneous") child.erase("time");
  // The photo with unreadable sectors decodes up to them only: its verdict alone differs.
  for (nlohmann::json* tree : {&failing, &healthy}) {
    nlohmann::json& photo = (*tree)["root"]["children"][0]["children"][0]["files"][0];
    ASSERT_EQ(photo["name"], "IMG_0001.JPG");
    if (tree == &failing) {
      EXPECT_EQ(photo["verdict"], "damaged");
      EXPECT_LE(photo.value("breaks_at", std::uint64_t{0}), std::uint64_t{200 * 512});
    } else {
      EXPECT_EQ(photo["verdict"], "whole");
    }
    for (const char* key : {"verdict", "breaks_at", "checked_share", "detail"}) photo.erase(key);
  }
  EXPECT_EQ(failing["root"], healthy["root"]);

  // Offsets of the unreadable sectors in the two damaged files (partition at 8192; the photo's
  // data at 1300 of it, the video's at 5060).
  const std::map<std::string, std::pair<std::size_t, std::size_t>> damaged = {
      {"DCIM/100PELLO/IMG_0001.JPG", {200 * 512, 16 * 512}}, {"DCIM/100PELLO/MVI_0007.AVI", {100 * 512, 4 * 512}}};
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_ / "healthy")) {
    if (!entry.is_regular_file()) continue;
    const auto relative = std::filesystem::relative(entry.path(), dir_ / "healthy");
    std::string expected = test::ReadFile(entry.path());
    if (const auto bad = damaged.find(relative.string()); bad != damaged.end())
      std::fill_n(expected.begin() + static_cast<std::ptrdiff_t>(bad->second.first), bad->second.second, '\0');
    EXPECT_EQ(test::ReadFile(dir_ / "failing" / relative), expected) << relative;
    ++files;
  }
  EXPECT_GT(files, 10u);
  std::map<std::string, std::uint64_t> named;
  for (const auto& item : failing["save"]["unsaved"])
    if (item["state"] == "damaged")
      named[std::filesystem::relative(item["path"].get<std::string>(), dir_ / "failing").string()] =
          item["unreadable_bytes"];
  const std::map<std::string, std::uint64_t> expected_named = {{"DCIM/100PELLO/IMG_0001.JPG", 8192},
                                                               {"DCIM/100PELLO/MVI_0007.AVI", 2048}};
  EXPECT_EQ(named, expected_named);
  EXPECT_EQ(failing["save"]["files_damaged"], 2);
  EXPECT_EQ(failing["save"]["files_saved"].get<int>() + 2, healthy["save"]["files_saved"].get<int>());
}

// A card that stalls on one sector (its reads answer only after a long wait): the read is given up,
// its sector marked, and imaging goes on to the end; the rest of the card is in the image.
TEST(FailingCard, ACardThatHangsOnOneSectorIsImagedToTheEndAroundIt) {
  TempDir dir;
  const std::string out = (dir / "card.img").string();
  FaultyMediumMount hanging(test::SampleCard(), {.bad = {}, .hang = {{100, 1}}, .gone_from = {}});
  if (!hanging.Unavailable().empty()) GTEST_SKIP() << hanging.Unavailable();
  const std::string drive = hanging.File().string();
  const test::CliResult run =
      test::RunCli({"--json", "--image", drive, "image", "--drive", drive, "--out", out, "--read-timeout", "1"});
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  const nlohmann::json result = nlohmann::json::parse(run.out);
  EXPECT_EQ(result["end"], "finished");
  EXPECT_GE(result["timeouts"].get<int>(), 1);
  const MapFileRead read = ReadMapFile(out + ".map");
  ASSERT_TRUE(read.map);
  EXPECT_EQ(read.map->Bytes(BlockStatus::kBadSector), 512u);
  EXPECT_EQ(read.map->StatusAt(100 * 512), BlockStatus::kBadSector);
  std::string expected = test::ReadFile(test::SampleCard());
  std::fill_n(expected.begin() + 100 * 512, 512, '\0');
  EXPECT_TRUE(test::ReadFile(out) == expected);
}

TEST(FailingCard, ACardPulledOutIsReportedNotCompleted) {
  TempDir dir;
  FaultyMediumMount pulled(test::SampleCard(), {.bad = {}, .hang = {}, .gone_from = 50000});
  if (!pulled.Unavailable().empty()) GTEST_SKIP() << pulled.Unavailable();
  const std::string drive = pulled.File().string();
  const std::string out = (dir / "card.img").string();
  const test::CliResult run = test::RunCli({"--image", drive, "image", "--drive", drive, "--out", out});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.out.find("The drive went away"), std::string::npos) << run.out << run.err;
  const MapFileRead read = ReadMapFile(out + ".map");
  ASSERT_TRUE(read.map);
  EXPECT_LE(read.map->Bytes(BlockStatus::kFinished), 50000u * 512);
  EXPECT_EQ(read.map->Bytes(BlockStatus::kBadSector), 0u);
}

}  // namespace
}  // namespace pellora
