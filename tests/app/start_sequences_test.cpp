// The start sequences both front ends call: the drives listed and the partitions searched for on
// values of their own that the caller installs, Basic and Deep starts from the selected drive item.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <latch>

#include "app/deep_search_run.hpp"
#include "app/load_drives.hpp"
#include "app/more_partitions.hpp"
#include "app/program.hpp"
#include "app/validate_selection.hpp"
#include "recognition/validate_partition.hpp"
#include "storage/device_path.hpp"
#include "storage/drive_details.hpp"
#include "support/scripted_ui.hpp"
#include "support/temp_dir.hpp"

namespace pellora {
namespace {

using ::testing::ElementsAre;

struct StartSequencesTest : ::testing::Test {
  test::ScriptedUi ui;
  Program app{ui};

  // The drive tree of the mode with item selected, as a click in the window selects it.
  void Select(SearchMode mode, const std::string& device_path) {
    app.mode.Set(mode);
    DriveListing& listing = LoadDrives(app, mode, false);
    SelectDriveItem(listing, *listing.tree.FindDrive(device_path));
  }
  std::vector<std::string> Listed(const DriveListing& listing, int disk_number) {
    std::vector<std::string> listed;
    for (const DiskPartition& p : const_cast<DriveListing&>(listing).PartitionsOf(disk_number).Entries())
      listed.push_back(listing.tree.Item(p.item).label);
    return listed;
  }
};

TEST_F(StartSequencesTest, TheDrivesAreReadOnAValueTheCallerInstalls) {
  app.devices.AttachDiskImage(test::PartitionFixture("lost-8192.img"));
  const DriveListing listing = ReadDriveListing(app, SearchMode::kDeep, false);
  EXPECT_EQ(listing.search_mode, "Deep Search");
  EXPECT_EQ(listing.disks.size(), 1u);
  EXPECT_TRUE(app.drive_listing.disks.empty());
  EXPECT_EQ(LoadDrives(app, SearchMode::kDeep, false).disks.size(), 1u);
}

// "Search More Partitions" fills a copy of the listing; the program's changes only when the caller
// installs what the search handed back.
TEST_F(StartSequencesTest, MorePartitionsAreFoundOnACopyAndInstalled) {
  app.devices.AttachDiskImage(test::PartitionFixture("lost-63.img"));
  EXPECT_FALSE(SelectedDisk(app.drive_listing));
  Select(SearchMode::kBasic, PhysicalDrivePath(0));
  const std::optional<smpparam> disk = SelectedDisk(app.drive_listing);
  ASSERT_TRUE(disk);
  EXPECT_EQ(disk->device_path, PhysicalDrivePath(0));

  MorePartitions more = SearchMorePartitions(app.drive_listing, *disk, LostPartitionMode::kStandard, app.sectors,
                                             app.ui, app.reporter, {});
  EXPECT_EQ(more.found, 1);
  EXPECT_TRUE(Listed(app.drive_listing, 0).empty());
  EXPECT_EQ(InstallMorePartitions(app, std::move(more)),
            "Found 1 more partitions in selected Disk ( Removable Media - 0 )");
  EXPECT_THAT(Listed(app.drive_listing, 0), ElementsAre("Partition - 1 ( FAT32 )"));

  // The disk of a selected partition is the one searched.
  SelectDriveItem(app.drive_listing, app.drive_listing.PartitionsOf(0).Entries().front().item);
  ASSERT_TRUE(SelectedDisk(app.drive_listing));
  EXPECT_EQ(SelectedDisk(app.drive_listing)->device_path, PhysicalDrivePath(0));
}

TEST_F(StartSequencesTest, NothingIsValidatedWhileWorkRuns) {
  app.devices.AttachDiskImage(test::SampleCard());
  Select(SearchMode::kBasic, PhysicalDrivePath(0));
  std::latch release{1};
  app.search.Start([&release](std::stop_token) { release.wait(); });
  EXPECT_TRUE(WorkRunning(app));
  EXPECT_EQ(ValidateForMode(app, SearchMode::kBasic), Validation::kRefused);
  EXPECT_TRUE(ui.Events().empty());
  release.count_down();
  app.search.Join();
  EXPECT_FALSE(WorkRunning(app));
}

// A drive of no known file system: the Deep start asks for one, then takes the typed range, and the
// search begins on it.
TEST_F(StartSequencesTest, TheDeepStartTakesTheChosenFileSystemAndTheRange) {
  test::TempDir dir;
  test::WriteFile(dir / "volume.img", std::string(2 * 1024 * 1024, '\0'));
  app.devices.AttachVolumeImage(dir / "volume.img");
  Select(SearchMode::kDeep, VolumePath('D'));
  app.results.RootItem();
  app.stopped = true;

  EXPECT_FALSE(ValidateDeepStart(app, std::nullopt, SectorSpan{.start = 0, .end = 4096}));
  EXPECT_EQ(ui.Messages().back(), kSelectFileSystemType);
  EXPECT_FALSE(ValidateDeepStart(app, 1, SectorSpan{.start = 16, .end = 16}));
  EXPECT_EQ(ui.Messages().back(), kEndNotAfterStart);
  ASSERT_TRUE(ValidateDeepStart(app, 1, SectorSpan{.start = 16, .end = 2048}));
  const DeepSearchRequest request = BeginDeepSearch(app, 0);
  EXPECT_EQ(request.device_path, VolumePath('D'));
  EXPECT_EQ(request.start_sector, 16u);
  EXPECT_EQ(request.end_sector, 2048u);
  EXPECT_EQ(request.file_system, "FAT32");
  EXPECT_TRUE(app.results.tree.Empty());
  EXPECT_FALSE(app.stopped);
}

}  // namespace
}  // namespace pellora
