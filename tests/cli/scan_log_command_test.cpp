// pellora-cli scan --log-out / --load-log: the log of a whole scan gives back the same listing and,
// saved, the same files with the same bytes and dates, without the card being scanned again; a log
// that is not one of Scan Card, or ends early, is refused with its message.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <optional>
#include <tuple>

#include "support/cli_runner.hpp"
#include "support/temp_dir.hpp"

namespace pellora {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Every file below root by its path: its size, a hash of its bytes, and its modification time where
// the save sets it (the entry's date; a photo found by content named by when it was taken). Others
// found by content are as new as their save.
using SavedFile = std::tuple<std::uintmax_t, std::size_t, std::optional<fs::file_time_type>>;
std::map<std::string, SavedFile> Saved(const fs::path& root) {
  std::map<std::string, SavedFile> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    const std::string path = fs::relative(entry.path(), root).string();
    const bool dated =
        path.find("/Found by content/") == std::string::npos || entry.path().filename().string().starts_with("20");
    files[path] = {entry.file_size(), std::hash<std::string>{}(test::ReadFile(entry.path())),
                   dated ? std::optional(entry.last_write_time()) : std::nullopt};
  }
  return files;
}

// The listing without the line that names the folder it was saved into.
std::string Listing(const std::string& out) {
  const std::size_t saved = out.find("Saved into ");
  return saved == std::string::npos ? out : out.substr(0, saved);
}

struct LoggedCard {
  std::string name;
  std::string image;
  bool carves;  // the scan finds files by content on it (rebuilt from pieces among them)
  // Sectors zeroed in a copy first (a wiped boot region: the scan's search is a Deep Search).
  std::uint64_t wipe_first = 0;
  std::uint64_t wipe_count = 0;
};

class ScanLog : public ::testing::TestWithParam<LoggedCard> {};

TEST_P(ScanLog, LoadedGivesTheSameListingAndSavesTheSameBytes) {
  const test::TempDir dir;
  const fs::path log = dir.Path() / "scan.DMC";
  std::string image = GetParam().image;
  if (GetParam().wipe_count > 0) {
    image = (dir.Path() / "card.img").string();
    fs::copy_file(GetParam().image, image);
    std::fstream file(image, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(GetParam().wipe_first * 512));
    const std::string zeros(GetParam().wipe_count * 512, '\0');
    file.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
  }
  fs::create_directories(dir.Path() / "scanned");
  fs::create_directories(dir.Path() / "loaded");
  const auto scanned = test::RunCli({"--image", image, "scan", "--drive", "disk:0", "--log-out", log.string(), "--save",
                                     (dir.Path() / "scanned").string()});
  ASSERT_EQ(scanned.exit_code, 0) << scanned.err;
  EXPECT_THAT(scanned.err, HasSubstr("has been saved successfully"));
  EXPECT_EQ(scanned.out.find("at byte") != std::string::npos, GetParam().carves);

  const auto loaded =
      test::RunCli({"--image", image, "scan", "--load-log", log.string(), "--save", (dir.Path() / "loaded").string()});
  ASSERT_EQ(loaded.exit_code, 0) << loaded.err;
  EXPECT_THAT(loaded.err, HasSubstr("has been loaded successfully"));
  EXPECT_EQ(Listing(loaded.out), Listing(scanned.out));
  const auto before = Saved(dir.Path() / "scanned");
  EXPECT_FALSE(before.empty());
  EXPECT_EQ(Saved(dir.Path() / "loaded"), before);

  // The JSON document of a loaded log is the scan's.
  const auto json_scan = test::RunCli({"--json", "--image", image, "scan", "--drive", "disk:0"});
  const auto json_log = test::RunCli({"--json", "--image", image, "scan", "--load-log", log.string()});
  EXPECT_EQ(json_log.out, json_scan.out);
}

INSTANTIATE_TEST_SUITE_P(
    Cards, ScanLog,
    ::testing::Values(LoggedCard{"Fat32SampleCard", PELLORA_SAMPLE_CARD, false},
                      LoggedCard{"ExfatCameraCard", PELLORA_EXFAT_FIXTURES "/exfat-card.img", false},
                      LoggedCard{"FragmentedPhotos", PELLORA_CARVING_FIXTURES "/fragments-fat32.img", true},
                      LoggedCard{"EveryType", PELLORA_CARVING_FIXTURES "/types.img", true},
                      LoggedCard{"ExfatBootRegionsWiped", PELLORA_EXFAT_FIXTURES "/exfat-card.img", false, 32768, 24}),
    [](const ::testing::TestParamInfo<LoggedCard>& card) { return card.param.name; });

TEST(ScanLogRefused, OtherLogsAndCutLogsSaySoAndLoadNothing) {
  const test::TempDir dir;
  const fs::path scan_log = dir.Path() / "scan.DMC";
  const fs::path basic_log = dir.Path() / "basic.DMC";
  ASSERT_EQ(test::RunCli({"--image", PELLORA_SAMPLE_CARD, "scan", "--drive", "disk:0", "--log-out", scan_log.string()})
                .exit_code,
            0);
  ASSERT_EQ(test::RunCli({"--image", PELLORA_SAMPLE_CARD, "basic", "--drive", "disk:0", "--partition", "1", "--log-out",
                          basic_log.string()})
                .exit_code,
            0);
  const auto load = [](const fs::path& log) {
    return test::RunCli({"--image", PELLORA_SAMPLE_CARD, "scan", "--load-log", log.string()});
  };
  const auto basic = load(basic_log);
  EXPECT_EQ(basic.exit_code, 1);
  EXPECT_THAT(basic.err, HasSubstr("was saved by Basic Search or Deep Search"));
  const auto scan_in_load_log = test::RunCli({"--image", PELLORA_SAMPLE_CARD, "load-log", scan_log.string()});
  EXPECT_EQ(scan_in_load_log.exit_code, 1);
  EXPECT_THAT(scan_in_load_log.err, HasSubstr("was saved by Scan Card"));
  // Cut anywhere, the log is refused with the message of a corrupt log (never a crash, never a
  // listing of part of it).
  const std::string whole = test::ReadFile(scan_log);
  for (const std::size_t keep : {whole.size() - 1, whole.size() - 8, whole.size() / 2, std::size_t{200}}) {
    const fs::path cut = dir.Path() / ("cut-" + std::to_string(keep) + ".DMC");
    std::ofstream(cut, std::ios::binary).write(whole.data(), static_cast<std::streamsize>(keep));
    const auto result = load(cut);
    EXPECT_EQ(result.exit_code, 1) << keep;
    EXPECT_THAT(result.err, HasSubstr("invalid or corrupted")) << keep;
    EXPECT_EQ(result.out, "") << keep;
  }
  const auto none = load(dir.Path() / "no.DMC");
  EXPECT_EQ(none.exit_code, 1);
  EXPECT_THAT(none.err, HasSubstr("cannot be opened"));
}

}  // namespace
}  // namespace pellora
