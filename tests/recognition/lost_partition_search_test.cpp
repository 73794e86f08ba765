/*
 * Runs the lost-partition searches over disk images attached to a RecognitionHarness and checks
 * what they add to its drive listing. The drives are listed first; each search is then built over
 * the harness's sector reader, that listing and its UI, so a later search sees what an earlier one
 * added and adds it no second time. Results are read back as "label start..end" strings, with "
 * found" on entries a search added, and through the UI's texts, progress and messages. Searches
 * inside a logical volume hand back their finds in a vector instead.
 */
#include "recognition/lost_partition_search.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "common/guard.hpp"
#include "recognition_harness.hpp"
#include "storage/device_path.hpp"
#include "storage/drive_details.hpp"
#include "support/memory_disk.hpp"
#include "support/temp_dir.hpp"

namespace pellora {
namespace {

using ::testing::ElementsAre;

class LostPartitionSearchTest : public ::testing::Test {
 protected:
  // Each call builds a new search over the same listing; with no stop token it runs to its end.
  LostPartitionSearch Search(std::stop_token stop = {}) {
    return {.sectors = h_.app.sectors, .listing = h_.app.drive_listing, .ui = &h_.ui, .stop = stop, .silent = {}};
  }
  // The drive must have been listed first, as both lookups are dereferenced without a check.
  const smpparam& Disk(int number) {
    const DriveListing& listing = h_.app.drive_listing;
    return *listing.Geometry(*listing.tree.FindDrive(PhysicalDrivePath(number)));
  }
  std::vector<std::string> Listed(int number) {
    std::vector<std::string> listed;
    for (const DiskPartition& p : h_.app.drive_listing.PartitionsOf(number).Entries())
      listed.push_back(h_.app.drive_listing.tree.Item(p.item).label + " " + std::to_string(p.start) + ".." +
                       std::to_string(p.end) + (p.found ? " found" : ""));
    return listed;
  }

  // The search inside logical volume D: over its sectors 0..range_end.
  int SearchVolume(std::uint64_t range_end, std::vector<RecognisedPartition>& found) {
    // Returns how many file systems were recognised between RangeStart and RangeEnd of volume D:,
    // named CARDVOL in the messages; the finds go into found.
    PartitionParams params;
    params.RangeStart = 0;
    params.RangeEnd = range_end;
    FileSystemParams working;
    return SearchLogicalVolume(h_.app.sectors, h_.app.reporter, h_.ui, VolumePath('D'), "CARDVOL", params, working,
                               found);
  }

  test::RecognitionHarness h_;
};

TEST_F(LostPartitionSearchTest, StandardProbesCylinderStartsAndAdvancedEverySector) {
  // lost-63.img has a FAT32 volume at sector 63, a track start the standard scan probes; the one
  // in lost-8192.img at 8192 is found only by the advanced scan, which reads every sector.
  h_.app.devices.AttachDiskImage(test::PartitionFixture("lost-63.img"));
  h_.app.devices.AttachDiskImage(test::PartitionFixture("lost-8192.img"));
  h_.List();
  auto search = Search();
  EXPECT_EQ(StandardScan(search, Disk(0)), 1);
  EXPECT_THAT(Listed(0), ElementsAre("Partition - 1 ( FAT32 ) 63..163903 found"));
  EXPECT_EQ(StandardScan(search, Disk(1)), 0);
  EXPECT_EQ(AdvancedScan(search, Disk(1)), 1);
  // The backup boot sector 6 sectors in is not a partition of its own.
  EXPECT_THAT(Listed(1), ElementsAre("Partition - 1 ( FAT32 ) 8192..172032 found"));
  // By the end of the advanced scan the progress has reached its maximum.
  EXPECT_EQ(h_.ui.LastText(UiText::kTotalSectors), " / 204800 reading");
  EXPECT_EQ(h_.ui.LastProgress(), h_.ui.LastMaximum());

  // What is listed already is not added again.
  EXPECT_EQ(StandardScan(search, Disk(0)), 0);
  EXPECT_EQ(AdvancedScan(search, Disk(0)), 0);
  EXPECT_EQ(Listed(0).size(), 1u);
}

// A copy of the sample card that stopped after 10 MiB keeps its partition in the tree, marked; and
// searching one card for more partitions leaves the window to select that card's partition, not
// the first partition of the card listed last.
TEST_F(LostPartitionSearchTest, ACutShortCardStaysAndASearchPointsAtItsOwnDisk) {
  // 10 MiB is 20480 sectors while the partition entry runs to 327680, so the copy keeps the entry,
  // marked cut short, and its notice carries both numbers.
  test::TempDir dir;
  std::string head(10 << 20, '\0');
  std::ifstream(test::SampleCard(), std::ios::binary).read(head.data(), static_cast<std::streamsize>(head.size()));
  test::WriteFile(dir / "interrupted.img", head);
  h_.app.devices.AttachDiskImage(test::PartitionFixture("lost-63.img"));
  h_.app.devices.AttachDiskImage(dir / "interrupted.img");
  h_.app.devices.AttachDiskImage(test::SampleCard());
  DriveListing& listing = h_.List();
  EXPECT_THAT(Listed(1), ElementsAre("Partition - 1 ( FAT32 ) (cut short) 8192..327680"));
  SelectDriveItem(listing, listing.PartitionsOf(1).Entries()[0].item);
  EXPECT_EQ(listing.tree.details_notice, CutShortNotice(327680, 20480));
  EXPECT_EQ(DetailValue(listing.tree.details, "6. End Sector : "), "327680");
  EXPECT_EQ(listing.first_partition_item, listing.PartitionsOf(2).Entries()[0].item);  // the card listed last

  auto search = Search();
  // Disk 0's search finds lost-63's partition and points first_partition_item at it; disk 1's
  // finds nothing yet still points at disk 1's own partition.
  EXPECT_EQ(SearchDisk(search, Disk(0), LostPartitionMode::kStandard), 1);
  EXPECT_EQ(listing.first_partition_item, listing.PartitionsOf(0).Entries()[0].item);
  EXPECT_EQ(SearchDisk(search, Disk(1), LostPartitionMode::kStandard), 0);
  EXPECT_EQ(listing.first_partition_item, listing.PartitionsOf(1).Entries()[0].item);
}

// One card with a partition table and one NTFS image: the advanced scan adds nothing to either,
// and the message names the drive by its number.
TEST_F(LostPartitionSearchTest, PartitionsFromTheTableAreNotFoundAgain) {
  h_.app.devices.AttachDiskImage(test::SampleCard());
  h_.app.devices.AttachDiskImage(test::PartitionFixture("ntfs-backup-intact.img"));
  h_.List();
  auto search = Search();
  for (int disk : {0, 1}) {
    EXPECT_EQ(AdvancedScan(search, Disk(disk)), 0) << disk;
    EXPECT_EQ(Listed(disk).size(), 1u);
  }
  EXPECT_EQ(DiskResultMessage(0, h_.app.drive_listing, Disk(1)),
            "No more partitions found in selected Disk ( Removable Media - 1 )");
}

// The geometry is set to 64 heads of 32 sectors, yet the scan still finds the partition at 63, a
// track start only under 255 by 63.
TEST_F(LostPartitionSearchTest, OtherGeometriesAreProbedAs255By63) {
  h_.app.devices.AttachDiskImage(test::PartitionFixture("lost-63.img"));
  h_.List();
  smpparam disk = Disk(0);
  disk.cylinders = 1000;
  disk.tracks_per_cylinder = 64;
  disk.sectors_per_track = 32;
  auto search = Search();
  EXPECT_EQ(StandardScan(search, disk), 1);
  EXPECT_EQ(h_.ui.LastText(UiText::kTotalSectors), " / 127 reading");
}

TEST_F(LostPartitionSearchTest, TheSearchStopsAt26PartitionsAndOnRequest) {
  // Sectors 512, 1024 and on to 39 * 512 each hold a small FAT32 boot sector, 39 in all. A stop
  // asked for before the scan lets it add nothing; without one it stops at 26, and a second run
  // adds none.
  test::MemoryDisk disk(40 * 512);
  for (std::uint32_t k = 1; k < 40; ++k) disk.Fat32Boot(k * 512, 1, 32, 10, 2, 100 + k);
  disk.AttachAs(h_.app.devices, PhysicalDrivePath(0));
  h_.List();
  std::stop_source stop;
  stop.request_stop();
  auto stopped = Search(stop.get_token());
  EXPECT_EQ(AdvancedScan(stopped, Disk(0)), 0);
  auto search = Search();
  EXPECT_EQ(AdvancedScan(search, Disk(0)), 26);
  EXPECT_EQ(h_.app.drive_listing.PartitionsOf(0).Count(), 26);
  EXPECT_EQ(AdvancedScan(search, Disk(0)), 0);
}

TEST_F(LostPartitionSearchTest, TheSilentFormTakesTheFirstBootSectorAsTheCurrentPartition) {
  h_.app.devices.AttachDiskImage(test::PartitionFixture("lost-63.img"));
  h_.List();
  PartitionParams params;
  FileSystemParams working;
  // Fills params and working from the first boot sector met, 63 to 63 + 163840, and adds nothing
  // to the listing or the tree.
  ASSERT_TRUE(SilentSearch(h_.app.sectors, h_.app.drive_listing, Disk(0), params, working));
  EXPECT_EQ(params.FileSystemName, "FAT32");
  EXPECT_EQ(params.StartSector, 63u);
  EXPECT_EQ(params.EndSector, 63u + 163840);
  EXPECT_EQ(working.ParamsFileSystemName, "FAT32");
  EXPECT_TRUE(Listed(0).empty());
  EXPECT_TRUE(h_.app.drive_listing.tree.Children(Disk(0).item).empty());
}

TEST_F(LostPartitionSearchTest, ListedDisksWithoutPartitionsBecomeOnePartition) {
  test::TempDir dir;
  // 4 MiB is 8192 sectors and 100 KiB is 200. With no boot sector, each becomes one partition over
  // the whole disk named by size: FAT32 for the blank one, Unknown for the one under 2048 sectors.
  // The selection and last message end on the last disk.
  test::WriteFile(dir / "blank.img", std::string(4 << 20, '\0'));
  test::WriteFile(dir / "tiny.img", std::string(100 << 10, '\0'));
  h_.app.devices.AttachDiskImage(test::PartitionFixture("lost-63.img"));
  h_.app.devices.AttachDiskImage(dir / "blank.img");
  h_.app.devices.AttachDiskImage(dir / "tiny.img");
  DriveListing& listing = h_.List();
  auto search = Search();
  SearchListedDisks(search, h_.app.reporter);
  EXPECT_THAT(Listed(0), ElementsAre("Partition - 1 ( FAT32 ) 63..163903 found"));
  EXPECT_THAT(Listed(1), ElementsAre("Partition - 1 ( FAT32 ) 0..8192"));
  EXPECT_THAT(Listed(2), ElementsAre("Unknown Partition 0..200"));
  EXPECT_EQ(listing.tree.selected, listing.PartitionsOf(2).Entries()[0].item);
  EXPECT_EQ(DetailValue(listing.tree.details, "3. Partition Type : "), "Unknown");
  EXPECT_EQ(DetailValue(listing.tree.details, "7. Size : "), "100.00 KB");
  EXPECT_EQ(h_.ui.Messages().back(), "Found 1 more partitions in selected Disk ( Removable Media - 2 )");
}

TEST_F(LostPartitionSearchTest, FileSystemsInsideALogicalVolume) {
  h_.app.devices.AttachVolumeImage(test::PartitionFixture("fat16-volume.img"));
  std::vector<RecognisedPartition> found;
  // 32 MiB is 65536 sectors, so the one FAT16 volume fills the range; a second search finds
  // nothing new.
  EXPECT_EQ(SearchVolume(65536, found), 1);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].label, "Recognised1 - 32 MB - FAT16");
  EXPECT_EQ(found[0].end, 65536u);
  EXPECT_TRUE(found[0].computed);
  EXPECT_EQ(found[0].values.ParamsFileSystemName, "FAT16");
  EXPECT_EQ(h_.ui.Messages().back(), "Found 1 more partitions in selected Drive ( D: - CARDVOL )");
  EXPECT_EQ(SearchVolume(65536, found), 0);
  EXPECT_EQ(h_.ui.Messages().back(), "No more partitions found in selected Drive ( D: - CARDVOL )");
}

// A volume whose every sector looks like a FAT16 boot sector (most of no size): the finds of no
// size are dropped and the list stops at 26, as the disk search does.
TEST_F(LostPartitionSearchTest, ALogicalVolumeOfLookalikesListsAt26) {
  test::MemoryDisk disk(4096);
  // Only sectors with k % 64 == 63 give a size, 1000 sectors, so the 26 listed start at 64i + 63;
  // 1000 sectors is under 1 MB and shows as 0 MB.
  for (std::uint32_t k = 0; k < 4096; ++k) disk.Fat16Boot(k, 4, 1, 512, 32, k % 64 == 63 ? 1000 : 0);
  disk.AttachAs(h_.app.devices, VolumePath('D'), DeviceKind::kVolume);
  std::vector<RecognisedPartition> found;
  EXPECT_EQ(SearchVolume(4096, found), 26);
  ASSERT_EQ(found.size(), 26u);
  for (std::size_t i = 0; i < found.size(); ++i) EXPECT_EQ(found[i].start, 64 * i + 63) << i;
  EXPECT_EQ(found.back().label, "Recognised26 - 0 MB - FAT16");
  EXPECT_EQ(SearchVolume(4096, found), 0);
}

TEST(BootSectorTest, SignaturesAndSizes) {
  // Sector 4 has byte 511, the second byte of the 55 AA signature, cleared and sector 5 stays
  // blank, so neither is a candidate; the NTFS size 2^32 + 5000 gives an end of 3 + 5000 because
  // only its low 32 bits are read.
  test::MemoryDisk disk(8);
  disk.Fat16Boot(1, 4, 1, 512, 32, 20000);  // small: the size is in the 16-bit field
  disk.Fat32Boot(2, 8, 32, 100, 2, 70000);
  disk.NtfsBoot(3, 8, (1ull << 32) + 5000, 4, 8);  // only the low 32 bits count
  disk.Fat32Boot(4, 8, 32, 100, 2, 70000);
  disk.Byte(4, 511, 0);
  const struct {
    std::uint64_t sector;
    const char* file_system;
    std::uint64_t end;
  } cases[] = {{1, "FAT16", 1 + 20000}, {2, "FAT32", 2 + 70000}, {3, "NTFS", 3 + 5000}, {4, "", 0}, {5, "", 0}};
  for (const auto& c : cases) {
    const auto candidate = TestBootSector(disk.Sector(c.sector), c.sector);
    EXPECT_EQ(candidate ? candidate->file_system : "", c.file_system) << c.sector;
    if (candidate) {
      EXPECT_EQ(candidate->end, c.end);
    }
  }
}

}  // namespace
}  // namespace pellora
