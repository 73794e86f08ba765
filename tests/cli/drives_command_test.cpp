/*
 * Runs pellora-cli against disk and volume images and checks what its drives, params and
 * partitions commands report, in JSON and as plain text. Json checks a run's exit code and parses
 * its output. Run, Extents, Mmls and Sfdisk turn the output of the external tools mmls and sfdisk
 * into lists of Extent, so the CLI's partition starts and ends can be checked against two
 * independent readings. The tests share no state.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>

#include "support/cli_runner.hpp"
#include "support/temp_dir.hpp"

namespace pellora {
namespace {

using nlohmann::json;
using test::PartitionFixture;
using test::RunCli;

// A nonzero exit is recorded as a failure with the run's stderr, but parsing still goes ahead, so
// the test also reports whatever parse error that output raises.
json Json(const test::CliResult& result) {
  EXPECT_EQ(result.exit_code, 0) << result.err;
  return json::parse(result.out);
}

// The geometry follows from the size: 327680 sectors over 255 heads of 63 sectors per track is
// 20.39 tracks per head, reported as 20 cylinders.
TEST(DrivesCommand, TheSampleCardWithItsDetailsAndPartition) {
  const auto card = test::SampleCard().string();
  const json drives = Json(RunCli({"--json", "--image", card, "drives"}));
  ASSERT_EQ(drives["physical_drives"].size(), 1u);
  const json& disk = drives["physical_drives"][0];
  EXPECT_EQ(disk["path"], "\\\\.\\PhysicalDrive0");
  EXPECT_EQ(disk["disk_number"], 0);
  EXPECT_EQ(disk["label"], "Disk0 ( Removable Media - 160.00 MB ) - sample-card.img");
  EXPECT_EQ(disk["total_sectors"], 327680);
  EXPECT_EQ(disk["details"]["3. Interface Type :"], "FILEBACKEDVIRTUAL");
  EXPECT_EQ(disk["details"]["6. Heads :"], "255");
  EXPECT_EQ(disk["details"]["9. Sector per Track :"], "63");
  EXPECT_EQ(disk["details"]["5. Cylinders :"], "20");
  EXPECT_EQ(disk["partitions"], json::parse(R"j([{"number": 1, "label": "Partition - 1 ( FAT32 )",
      "file_system": "FAT32", "start_sector": 8192, "end_sector": 327680}])j"));
  EXPECT_TRUE(drives["logical_drives"].empty());

  // The same drive in text form: the disk is indented two spaces, its partition four and its
  // details six.
  const auto text = RunCli({"--image", card, "drives"});
  ASSERT_EQ(text.exit_code, 0) << text.err;
  EXPECT_THAT(text.out,
              ::testing::HasSubstr("Physical Drives\n  Disk0 ( Removable Media - 160.00 MB ) - sample-card.img"));
  EXPECT_THAT(text.out, ::testing::HasSubstr("    Partition - 1 ( FAT32 )  start 8192  end 327680\n"));
  EXPECT_THAT(text.out, ::testing::HasSubstr("      7. Sectors : 327680\n"));
}

TEST(DrivesCommand, AVolumeImageTellsItsFileSystemFromItsBootSector) {
  const json drives =
      Json(RunCli({"--json", "--volume-image", PartitionFixture("fat16-volume.img").string(), "drives"}));
  ASSERT_EQ(drives["logical_drives"].size(), 1u);
  const json& volume = drives["logical_drives"][0];
  EXPECT_EQ(volume["path"], "\\\\.\\D:");
  EXPECT_EQ(volume["label"], "D:\\ ( 32.00 MB - CARDVOL - FAT16) - fat16-volume.img");
  EXPECT_EQ(volume["file_system"], "FAT16");
  EXPECT_EQ(volume["total_sectors"], 65536);
  EXPECT_EQ(volume["details"]["2. End Sector : "], "65536");
  EXPECT_EQ(volume["details"]["8. Search Mode : "], "Basic Search");
}

// Both fields hold inclusive sector numbers; the defaulted == compares them together, which is
// what Contains relies on.
struct Extent {
  std::uint64_t start;
  std::uint64_t last;  // the partition's own last sector
  bool operator==(const Extent&) const = default;
};

// Runs the command through the shell and returns its stdout; if popen fails, the result is empty.
// A line longer than the buffer comes back over several fgets calls and is still joined in order.
std::string Run(const std::string& command) {
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  char buffer[4096];
  while (pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  if (pipe != nullptr) ::pclose(pipe);
  return output;
}

// The extents a tool prints; extent turns one line into one, or into none.
template <typename Extract>
std::vector<Extent> Extents(const std::string& command, Extract extent) {
  std::vector<Extent> extents;
  std::istringstream lines(Run(command));
  for (std::string line; std::getline(lines, line);)
    if (const std::optional<Extent> found = extent(line)) extents.push_back(*found);
  return extents;
}

// Accepts only digits and colons, and rejects empty text, so mmls rows whose second column is not
// a number are dropped.
bool AllDigits(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789:") == std::string::npos;
}

// The allocated slots of The Sleuth Kit's mmls: "004:  000  0000002048  0000104447  ...".
std::vector<Extent> Mmls(const std::filesystem::path& image) {
  // stderr is discarded. A row counts only when its slot ends in ':' and its table column is
  // numeric, e.g. "004:  000  0000002048  0000104447" gives {2048, 104447}; stoull drops the
  // leading zeros.
  return Extents("mmls '" + image.string() + "' 2>/dev/null", [](const std::string& line) -> std::optional<Extent> {
    std::istringstream fields(line);
    std::string slot, table, start, end;
    if (!(fields >> slot >> table >> start >> end) || !slot.ends_with(':') || !AllDigits(table)) return std::nullopt;
    return Extent{std::stoull(start), std::stoull(end)};
  });
}

// The partitions of sfdisk --dump, less the stubs of extended partitions.
std::vector<Extent> Sfdisk(const std::filesystem::path& image) {
  // The sbin directories are added to PATH so sfdisk is found when the test's PATH lacks them.
  // "start=  2048, size=  102400" becomes {2048, 104447}, because stoull skips the spaces after
  // '='. Sizes of 2 sectors or fewer are dropped as extended-partition stubs.
  return Extents("PATH=$PATH:/usr/sbin:/sbin sfdisk --dump '" + image.string() + "' 2>/dev/null",
                 [](const std::string& line) -> std::optional<Extent> {
                   const auto start_at = line.find("start=");
                   const auto size_at = line.find("size=");
                   if (start_at == std::string::npos || size_at == std::string::npos) return std::nullopt;
                   const std::uint64_t start = std::stoull(line.substr(start_at + 6));
                   const std::uint64_t size = std::stoull(line.substr(size_at + 5));
                   return size > 2 ? std::optional(Extent{start, start + size - 1}) : std::nullopt;
                 });
}

// Each fixture's partitions must appear in both tools' lists. Only mmls is required to list
// something, but an empty sfdisk list still fails every Contains check.
TEST(DrivesCommand, PartitionStartsAndEndsAgreeWithSfdiskAndTheSleuthKit) {
  for (const char* name : {"mbr-extended.img", "gpt.img", "type07-fat32.img", "too-close.img", "ebr-loop.img"}) {
    const auto image = PartitionFixture(name);
    const json drives = Json(RunCli({"--json", "--image", image.string(), "drives"}));
    const auto mmls = Mmls(image);
    const auto sfdisk = Sfdisk(image);
    ASSERT_FALSE(mmls.empty()) << name;
    const json& partitions = drives["physical_drives"][0]["partitions"];
    ASSERT_FALSE(partitions.empty()) << name;
    const bool gpt = std::string(name) == "gpt.img";
    for (const json& p : partitions) {
      // MBR and EBR ends are the first sector after the partition, GPT ends its last sector.
      const std::uint64_t start = p["start_sector"];
      const std::uint64_t end = p["end_sector"];
      // For example, an MBR partition reported with start 2048 and end 104448 is checked as {2048,
      // 104447}, while a GPT end is used as it stands.
      const Extent extent{start, gpt ? end : end - 1};
      EXPECT_THAT(mmls, ::testing::Contains(extent)) << name << " " << p.dump();
      EXPECT_THAT(sfdisk, ::testing::Contains(extent)) << name << " " << p.dump();
    }
  }
}

// The values follow from the sample card's boot sector: the read limit is 327680 sectors of 512
// bytes, 167772160 bytes, and the first FAT lies after the 32 reserved sectors, at 8192 + 32 =
// 8224.
TEST(ParamsCommand, FieldsOneToTwentyTwoOfAPartition) {
  const json params = Json(
      RunCli({"--json", "--image", test::SampleCard().string(), "params", "--drive", "disk:0", "--partition", "1"}));
  EXPECT_EQ(params["method"], "boot sector");
  EXPECT_EQ(params["drive"], "\\\\.\\PhysicalDrive0");
  const json& p = params["params"];
  ASSERT_EQ(p.size(), 22u);
  EXPECT_EQ(p["FileSystemName"], "FAT32");
  EXPECT_EQ(p["StartSector"], 8192);
  EXPECT_EQ(p["EndSector"], 327680);
  EXPECT_EQ(p["ReadLimitBytes"], 327680ull * 512);
  EXPECT_EQ(p["ReserveSecStart"], 32);
  EXPECT_EQ(p["firstFAT"], 8192 + 32);
  EXPECT_EQ(p["ParamsFileSystemName"], "FAT32");

  const auto text = RunCli({"--image", test::SampleCard().string(), "params", "--drive", "disk:0", "--partition", "1"});
  ASSERT_EQ(text.exit_code, 0) << text.err;
  EXPECT_THAT(text.out, ::testing::StartsWith(" 1. DiskNumber             0\n"));
  EXPECT_THAT(text.out, ::testing::HasSubstr("22. ParamsFileSystemName   FAT32\n"));
}

// A partition whose boot sector was wiped still yields parameters, marked "rebuilt". A whole disk
// without --partition is refused with exit 1 until --yes accepts it, and then starts at sector 63.
// A partition number that does not exist is refused by name.
TEST(ParamsCommand, RebuiltValuesAndRefusals) {
  const json rebuilt = Json(RunCli({"--json", "--image", PartitionFixture("fat32-wiped.img").string(), "params",
                                    "--drive", "disk:0", "--partition", "1"}));
  EXPECT_EQ(rebuilt["method"], "rebuilt");
  EXPECT_EQ(rebuilt["params"]["SectorsPerCluster"], 2);

  const auto card = test::SampleCard().string();
  const auto whole = RunCli({"--image", card, "params", "--drive", "disk:0"});
  EXPECT_EQ(whole.exit_code, 1);
  EXPECT_THAT(whole.err, ::testing::HasSubstr("OK, Go Back"));
  const json accepted = Json(RunCli({"--json", "--yes", "--image", card, "params", "--drive", "disk:0"}));
  EXPECT_EQ(accepted["params"]["StartSector"], 63);

  const auto missing = RunCli({"--image", card, "params", "--drive", "disk:0", "--partition", "2"});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_THAT(missing.err, ::testing::HasSubstr("has no item \"Partition - 2\""));
}

// The standard search reports nothing on the image whose table lost its partition, and only
// --advanced finds the FAT32 volume at 8192, flagged as found. In text form the partition goes to
// stdout and the message to stderr.
TEST(PartitionsCommand, FindsWhatTheTableLost) {
  const auto lost = PartitionFixture("lost-8192.img").string();
  const json standard = Json(RunCli({"--json", "--image", lost, "partitions", "--drive", "disk:0"}));
  EXPECT_EQ(standard["message"], "No more partitions found in selected Disk ( Removable Media - 0 )");
  EXPECT_TRUE(standard["partitions"].empty());
  const json advanced = Json(RunCli({"--json", "--image", lost, "partitions", "--drive", "disk:0", "--advanced"}));
  EXPECT_EQ(advanced["message"], "Found 1 more partitions in selected Disk ( Removable Media - 0 )");
  EXPECT_EQ(advanced["partitions"], json::parse(R"j([{"number": 1, "file_system": "FAT32", "start_sector": 8192,
      "end_sector": 172032, "found": true}])j"));

  const auto card = RunCli({"--json", "--image", test::SampleCard().string(), "partitions", "--drive", "disk:0"});
  EXPECT_EQ(Json(card)["partitions"][0]["found"], false);

  const auto text = RunCli({"--image", PartitionFixture("lost-63.img").string(), "partitions", "--drive", "disk:0"});
  ASSERT_EQ(text.exit_code, 0);
  EXPECT_EQ(text.out, "Partition - 1 ( FAT32 )  start 63  end 163903\n");
  EXPECT_THAT(text.err, ::testing::HasSubstr("Found 1 more partitions in selected Disk ( Removable Media - 0 )"));
}

}  // namespace
}  // namespace pellora
