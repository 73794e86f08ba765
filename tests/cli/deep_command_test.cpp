// pellora-cli deep on images made by sfdisk, mkfs.fat and mtools and then damaged, held against
// what The Sleuth Kit and mtools saw before the damage.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "support/cli_runner.hpp"
#include "support/exfat_image.hpp"
#include "support/fat_image.hpp"
#include "support/fls_oracle.hpp"
#include "support/temp_dir.hpp"

namespace pellora {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

std::string Quote(const fs::path& path) { return "'" + path.string() + "'"; }

TEST(DeepCommand, CameraCardWithoutBootSectorsAndFatsComesBackWhole) {
  test::TempDir dir;
  const fs::path card = dir / "card.img";
  fs::copy_file(test::SampleCard(), card);
  const std::uint64_t start = test::kSampleCardPartitionStart;
  // fls takes a long name whatever its checksum; the letter's long name is stale, so the file is
  // GRANDMA.TXT (as mtools lists it) with the bytes icat gives under the stale name.
  test::FoundTree before = test::FlsTree(card, start);
  ASSERT_EQ(before.erase("Documents/Letter to grandma.txt"), 1u);
  auto contents = test::IcatFiles(card, start, dir.Path());
  ASSERT_EQ(contents.count("Documents/Letter to grandma.txt"), 1u);
  contents["Documents/GRANDMA.TXT"] = contents["Documents/Letter to grandma.txt"];
  contents.erase("Documents/Letter to grandma.txt");
  ASSERT_GT(contents.size(), 10u);

  test::WipeFat32Layout(card, start);

  const fs::path out = dir / "out";
  const test::FoundTree found = test::BasicTree(
      {"--json", "--image", card.string(), "deep", "--drive", "disk:0", "--partition", "1", "--save", out.string()});
  test::ExpectFlsTreeFound(before, found);
  // Camera files are written in one piece: every one, deleted ones too, is saved byte for byte.
  for (const auto& [path, bytes] : contents) {
    ASSERT_TRUE(fs::exists(out / path)) << path;
    EXPECT_EQ(test::ReadFile(out / path), bytes) << path;
  }
}

// An NTFS volume whose boot sector and first 16 $MFT records (the root's and the $MFT's own among
// them) are zeroed: every folder and file fls listed before the damage comes back, those whose
// names and runs lie in extension records ("Fragmented") with all their bytes.
TEST(DeepCommand, NtfsWithoutBootSectorAndFirstRecordsComesBackWhole) {
  test::TempDir dir;
  const fs::path disk = dir / "ntfs.img";
  fs::copy_file(test::NtfsFixture("ntfs-features-disk.img"), disk);
  const std::uint64_t start = test::kNtfsFeaturesPartitionStart;
  const test::FoundTree before = test::FlsTree(disk, start);
  const auto contents = test::IcatFiles(disk, start, dir.Path());
  const std::string boot = test::ReadFile(disk).substr(start * 512, 512);
  const std::uint64_t mft = start + static_cast<std::uint8_t>(boot[13]) * (static_cast<std::uint8_t>(boot[0x30]) |
                                                                           static_cast<std::uint8_t>(boot[0x31]) << 8);
  test::ZeroSectors(disk, start, 1);
  test::ZeroSectors(disk, mft, 2 * 16);

  const fs::path out = dir / "out";
  const test::FoundTree found =
      test::BasicTree({"--json", "--image", disk.string(), "deep", "--drive", "disk:0", "--range",
                       std::to_string(start), std::to_string(start + 65536), "--fs", "NTFS", "--save", out.string()});
  test::ExpectFlsTreeFound(before, found);
  for (const char* path : {"Fragmented/many runs.bin", "Fragmented/interleaved.bin", "Docs/photo.jpg"}) {
    ASSERT_TRUE(fs::exists(out / path)) << path;
    EXPECT_TRUE(test::ReadFile(out / path) == contents.at(path)) << path;
  }
}

// Two file systems on one disk whose partition table is gone: a FAT32 and a FAT16 partition, both
// with a DCIM folder, their cluster numbers overlapping.
TEST(DeepCommand, TwoFileSystemsInOneRangeEachReadFromItsOwnPartition) {
  test::TempDir dir;
  const fs::path disk = dir / "disk.img";
  const std::uint64_t p1 = 2048, p1_sectors = 60 * 2048, p2 = p1 + p1_sectors, p2_sectors = 40 * 2048;
  test::Shell("truncate -s 110M " + Quote(disk) + " && printf 'label: dos\\nunit: sectors\\nstart=" +
              std::to_string(p1) + ", size=" + std::to_string(p1_sectors) + ", type=c\\nstart=" + std::to_string(p2) +
              ", size=" + std::to_string(p2_sectors) + ", type=6\\n' | sfdisk --quiet " + Quote(disk));
  test::Shell("mkfs.fat --invariant -F 32 -s 1 --offset " + std::to_string(p1) + " " + Quote(disk) + " " +
              std::to_string(p1_sectors / 2) + " > /dev/null");
  test::Shell("mkfs.fat --invariant -F 16 -s 4 --offset " + std::to_string(p2) + " " + Quote(disk) + " " +
              std::to_string(p2_sectors / 2) + " > /dev/null");
  const fs::path local = dir / "local";
  std::map<std::string, std::string> written;
  const auto put = [&](std::uint64_t at, const std::string& path, const std::string& content) {
    const fs::path file = local / std::to_string(at) / path;
    fs::create_directories(file.parent_path());
    test::WriteFile(file, content);
    const std::string image = Quote(disk.string() + "@@" + std::to_string(at * 512));
    std::string folder;
    for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
      test::Shell("MTOOLS_SKIP_CHECK=1 mmd -D s -i " + image + " '::" + path.substr(0, slash) +
                  "' 2>/dev/null || true");
    test::Shell("MTOOLS_SKIP_CHECK=1 mcopy -o -i " + image + " " + Quote(file) + " '::" + path + "'");
  };
  put(p1, "DCIM/100CANON/IMG_0001.JPG", std::string(70000, 'a'));
  put(p1, "DCIM/100CANON/IMG_0002.JPG", std::string(3000, 'b'));
  put(p1, "Notes/todo.txt", "first partition");
  put(p2, "DCIM/OLD/IMG_9001.JPG", std::string(50000, 'c'));
  put(p2, "Music/Song of the year.mp3", std::string(12345, 'd'));
  put(p1, "first.txt", "in the first root");
  put(p2, "second.txt", "in the second root");
  test::ZeroSectors(disk, 0, 1);

  const fs::path out = dir / "out";
  const auto result = test::RunCli({"--json", "--image", disk.string(), "deep", "--drive", "disk:0", "--range", "0",
                                    std::to_string(p2 + p2_sectors), "--fs", "FAT32", "--save", out.string()});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  const auto document = nlohmann::json::parse(result.out);
  ASSERT_EQ(document["partitions"].size(), 2u);
  EXPECT_EQ(document["partitions"][0]["file_system"], "FAT32");
  EXPECT_EQ(document["partitions"][1]["file_system"], "FAT16");
  const std::map<std::string, std::string> expected = {
      {"DCIM/100CANON/IMG_0001.JPG", std::string(70000, 'a')},
      {"DCIM/100CANON/IMG_0002.JPG", std::string(3000, 'b')},
      {"Notes/todo.txt", "first partition"},
      {"DCIM (1)/OLD/IMG_9001.JPG", std::string(50000, 'c')},
      {"Music/Song of the year.mp3", std::string(12345, 'd')},
      {"first.txt", "in the first root"},
      {"second.txt", "in the second root"},
  };
  for (const auto& [path, bytes] : expected) {
    ASSERT_TRUE(fs::exists(out / path)) << path << "\n" << result.out;
    EXPECT_EQ(test::ReadFile(out / path), bytes) << path;
  }

  // Files chosen in the lists (not folders ticked) are read from the partition they were listed
  // from: Root's list gathers both root directories, Music lies on the second partition.
  const fs::path chosen = dir / "chosen";
  const auto picked =
      test::RunCli({"--image", disk.string(), "deep", "--drive", "disk:0", "--range", "0",
                    std::to_string(p2 + p2_sectors), "--fs", "FAT32", "--save", chosen.string(), "--select-file",
                    "first.txt", "--select-file", "second.txt", "--select-file", "Music/Song of the year.mp3"});
  ASSERT_EQ(picked.exit_code, 0) << picked.err;
  EXPECT_EQ(test::ReadFile(chosen / "first.txt"), "in the first root");
  EXPECT_EQ(test::ReadFile(chosen / "second.txt"), "in the second root");
  EXPECT_TRUE(test::ReadFile(chosen / "Song of the year.mp3") == std::string(12345, 'd'))
      << "read from the other partition";
}

// A 10 MB card of an old camera (tests/fixtures/make-partition-fixtures): its one FAT16 partition
// runs from sector 1 to the disk's end. The drive tree lists it as mmls does, Basic Search finds
// what fls lists, and a Deep Search of the whole disk reads it from sector 0, so that it finds the
// volume's boot sector at sector 1 and its root directory before sector 63.
TEST(DeepCommand, SmallCardWhosePartitionBeginsAtSectorOne) {
  test::TempDir dir;
  const fs::path card = test::PartitionFixture("small-card.img");
  const test::FoundTree fls = test::FlsTree(card, 1);
  const auto contents = test::IcatFiles(card, 1, dir.Path());
  ASSERT_EQ(contents.size(), 26u);

  const test::CliResult drives = test::RunCli({"--image", card.string(), "drives"});
  EXPECT_THAT(drives.out, HasSubstr("Partition - 1 ( FAT16 )  start 1  end 20480"));
  test::ExpectFlsTreeFound(
      fls, test::BasicTree({"--json", "--image", card.string(), "basic", "--drive", "disk:0", "--partition", "1"}));

  const fs::path out = dir / "out";
  const test::CliResult deep =
      test::RunCli({"--json", "--yes", "--image", card.string(), "deep", "--drive", "disk:0", "--save", out.string()});
  ASSERT_EQ(deep.exit_code, 0) << deep.err;
  const nlohmann::json document = nlohmann::json::parse(deep.out);
  EXPECT_EQ(document["range"], nlohmann::json::array({0, 20480}));
  ASSERT_EQ(document["partitions"].size(), 1u);
  EXPECT_EQ(document["partitions"][0]["boot_sector"], 1);
  EXPECT_EQ(document["partitions"][0]["file_system"], "FAT16");
  for (const auto& [path, bytes] : contents) {
    ASSERT_TRUE(fs::exists(out / path)) << path;
    EXPECT_EQ(test::ReadFile(out / path), bytes) << path;
  }
}

TEST(DeepCommand, StartRefusals) {
  test::TempDir dir;
  // A FAT16 volume without its boot sector: nothing says what it holds.
  const fs::path volume = dir / "volume.img";
  test::Shell("truncate -s 10M " + Quote(volume) + " && mkfs.fat --invariant -F 16 -s 4 " + Quote(volume) +
              " > /dev/null && MTOOLS_SKIP_CHECK=1 mmd -i " + Quote(volume) + " ::Kept ::Kept/Inner");
  test::ZeroSectors(volume, 0, 1);
  const std::string image = volume.string();
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  const std::vector<Case> refused = {
      {{}, "Select file system type for recovery of selected drive."},
      {{"--fs", "Unknown"}, "Select file system type for recovery of selected drive."},
      {{"--range", "5000", "5000", "--fs", "FAT16"},
       "The value of \u2018End Sector\u2019 cannot be less than or equal to the \u2018Start Sector\u2019 of the "
       "Drive."},
  };
  for (const Case& c : refused) {
    std::vector<std::string> arguments = {"--volume-image", image, "deep", "--drive", image};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const auto result = test::RunCli(arguments);
    EXPECT_EQ(result.exit_code, 1) << c.message;
    EXPECT_THAT(result.err, HasSubstr(c.message));
  }
  // Told what to search for, it finds the folder.
  const auto found = test::RunCli({"--volume-image", image, "deep", "--drive", image, "--fs", "FAT16"});
  EXPECT_EQ(found.exit_code, 0) << found.err;
  EXPECT_THAT(found.out, HasSubstr("Kept/"));
}

// A camera card quick-formatted ("Format card"): every file below the root comes back named, in a
// folder of its parent's name under a lost folder (DCIM/100PELLO -> DIR1/100PELLO), with the bytes
// icat read before the format; the files of Fragmented/ aside, whose FAT chains the format zeroed.
// The Deep log lists the same tree.
TEST(DeepCommand, QuickFormattedExfatCardComesBackWithItsFolders) {
  test::TempDir dir;
  const fs::path card = test::ExfatFixture("exfat-card-quick-format.img");
  const auto before = test::IcatFiles(test::ExfatFixture("exfat-card.img"), test::kExfatCardPartitionStart, dir / "");
  const fs::path out = dir / "out";
  const fs::path log = dir / "card.DMC";
  const test::FoundTree found =
      test::BasicTree({"--json", "--image", card.string(), "deep", "--drive", "disk:0", "--partition", "1", "--fs",
                       "exFAT", "--save", out.string(), "--log-out", log.string()});

  const auto below_top = [](const std::string& path) {
    const std::size_t slash = path.find('/');
    return slash == std::string::npos ? std::string() : path.substr(slash + 1);
  };
  std::map<std::string, std::string> saved;
  for (const auto& entry : fs::recursive_directory_iterator(out))
    if (entry.is_regular_file()) saved[below_top(fs::relative(entry.path(), out).string())] = test::ReadFile(entry);
  std::size_t compared = 0;
  for (const auto& [path, bytes] : before) {
    if (below_top(path).empty() || path.starts_with("Fragmented/")) continue;
    const auto hit = saved.find(below_top(path));
    ASSERT_NE(hit, saved.end()) << path;
    EXPECT_TRUE(hit->second == bytes) << path;
    ++compared;
  }
  EXPECT_GT(compared, 600u);
  EXPECT_TRUE(found.at("DIR1/100PELLO/IMG_0001.JPG") == (test::Found{false, 38293, false}));

  EXPECT_EQ(test::BasicTree({"--json", "--image", card.string(), "load-log", log.string()}), found);
}

}  // namespace
}  // namespace pellora
