// Basic Search of exFAT volumes from the command line, held against The Sleuth Kit's fls and icat.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/cli_runner.hpp"
#include "support/exfat_image.hpp"
#include "support/fls_oracle.hpp"
#include "support/temp_dir.hpp"

namespace pellora {
namespace {

namespace fs = std::filesystem;

struct Volume {
  const char* image;
  const char* attach;              // --image (a disk) or --volume-image
  std::vector<std::string> drive;  // how the command line names it
  const char* oracle;              // the image fls and icat read (the same volume undamaged)
  std::uint64_t offset;            // where they find it
};

void PrintTo(const Volume& volume, std::ostream* out) { *out << volume.image << " @" << volume.offset; }

class BasicExfatAgainstFls : public ::testing::TestWithParam<Volume> {};

// Every folder and file fls lists, live and deleted, at the same path with the same size; every
// file saved with the bytes icat gives (deleted ones too: camera files lie in one piece).
TEST_P(BasicExfatAgainstFls, EveryFolderAndFileComesBackWithItsBytes) {
  const Volume volume = GetParam();
  test::TempDir dir;
  const fs::path image = test::ExfatFixture(volume.image);
  const fs::path oracle = test::ExfatFixture(volume.oracle);
  const fs::path out = dir / "out";
  std::vector<std::string> arguments{"--json", volume.attach, image.string(), "basic"};
  arguments.insert(arguments.end(), volume.drive.begin(), volume.drive.end());
  arguments.insert(arguments.end(), {"--save", out.string()});
  std::string message;
  const test::FoundTree found = test::BasicTree(arguments, &message);
  EXPECT_EQ(message, "Recovery is completed in Basic Search Mode, use other search mode to recover your data.");
  test::ExpectFlsTreeFound(test::FlsTree(oracle, volume.offset), found);
  const auto contents = test::IcatFiles(oracle, volume.offset, dir / "");
  ASSERT_FALSE(contents.empty());
  for (const auto& [path, bytes] : contents) {
    ASSERT_TRUE(fs::exists(out / path)) << path;
    EXPECT_TRUE(test::ReadFile(out / path) == bytes) << path;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, BasicExfatAgainstFls,
    ::testing::Values(
        Volume{"exfat-card.img", "--image", {"--drive", "disk:0", "--partition", "1"}, "exfat-card.img", 32768},
        Volume{"exfat-superfloppy.img", "--volume-image", {"--drive", "vol:D"}, "exfat-superfloppy.img", 0},
        Volume{"exfat-4k-sectors.img", "--volume-image", {"--drive", "vol:D"}, "exfat-4k-sectors.img", 0},
        // Its main boot sector damaged: read through the backup boot region.
        Volume{"exfat-backup-boot.img", "--volume-image", {"--drive", "vol:D"}, "exfat-superfloppy.img", 0},
        // Volumes without a partition table attached as disks: the whole disk is their partition.
        Volume{
            "exfat-superfloppy.img", "--image", {"--drive", "disk:0", "--partition", "1"}, "exfat-superfloppy.img", 0},
        Volume{
            "exfat-backup-boot.img", "--image", {"--drive", "disk:0", "--partition", "1"}, "exfat-superfloppy.img", 0}),
    [](const auto& param_info) {
      std::string name = param_info.param.image;
      name = name.substr(0, name.find('.')) + (param_info.param.attach == std::string("--image") ? "_disk" : "_volume");
      for (char& c : name)
        if (c == '-') c = '_';
      return name;
    });

// A card formatted exFAT without a partition table and attached as a disk: one exFAT partition
// over the whole disk, which the whole disk's values name as well.
TEST(BasicExfatCommand, AVolumeWithoutAPartitionTableIsTheDisksOnePartition) {
  const std::string image = test::ExfatFixture("exfat-superfloppy.img").string();
  const test::CliResult drives = test::RunCli({"--image", image, "drives"});
  EXPECT_THAT(drives.out, ::testing::HasSubstr("Partition - 1 ( exFAT )  start 0  end 65536"));
  const test::CliResult params = test::RunCli({"--json", "--yes", "--image", image, "params", "--drive", "disk:0"});
  ASSERT_EQ(params.exit_code, 0) << params.err;
  const nlohmann::json values = nlohmann::json::parse(params.out)["params"];
  EXPECT_EQ(values["FileSystemName"], "exFAT");
  EXPECT_EQ(values["ParamsFileSystemName"], "exFAT");
  EXPECT_EQ(values["StartSector"], 0);
}

// A log of an exFAT Basic Search lists and saves what the search found without reading the volume's
// structures again: the card's boot regions are zeroed before the log is loaded.
TEST(BasicExfatCommand, ALogListsAndSavesWithoutTheBootRegions) {
  test::TempDir dir;
  const fs::path card = dir / "card.img";
  fs::copy_file(test::ExfatFixture("exfat-card.img"), card);
  const fs::path log = dir / "card.DMC";
  const test::FoundTree searched = test::BasicTree({"--json", "--image", card.string(), "basic", "--drive", "disk:0",
                                                    "--partition", "1", "--log-out", log.string()});
  ASSERT_TRUE(fs::exists(log));
  const auto contents = test::IcatFiles(card, test::kExfatCardPartitionStart, dir / "");
  test::ZeroSectors(card, test::kExfatCardPartitionStart, 24);

  const fs::path out = dir / "out";
  const test::FoundTree loaded =
      test::BasicTree({"--json", "--yes", "--image", card.string(), "load-log", log.string(), "--save", out.string()});
  EXPECT_EQ(loaded, searched);
  for (const auto& [path, bytes] : contents) {
    ASSERT_TRUE(fs::exists(out / path)) << path;
    EXPECT_TRUE(test::ReadFile(out / path) == bytes) << path;
  }
}

}  // namespace
}  // namespace pellora
