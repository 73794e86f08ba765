// exFAT boot regions: their fields and copies, partition values, the partition table and the
// lost-partition search.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "recognition/compute_partition_params.hpp"
#include "recognition/exfat_boot_sector.hpp"
#include "recognition/lost_partition_search.hpp"
#include "recognition_harness.hpp"
#include "storage/boot_signature.hpp"
#include "storage/device_path.hpp"
#include "support/exfat_image.hpp"
#include "support/fat_image.hpp"
#include "support/temp_dir.hpp"

namespace pellora {
namespace {

using test::ExfatVolumeBuilder;

// Each row writes one value of the given width at a boot-sector offset of a newly built volume and
// parses only its first 512 bytes. The offsets are exFAT's fields: 3 name, 13 the zeroed old BPB,
// 72 volume length, 80 FAT offset, 88 heap offset, 92 cluster count, 96 root cluster, 108 and 109
// sector and cluster shifts, 110 FAT count, 510 signature. A cluster shift of 17 over 512-byte
// sectors gives 2^26 bytes, the 64 MiB row.
TEST(ParseExfatBootSector, RefusesFieldsThatPlaceNothing) {
  const struct {
    const char* what;
    std::size_t offset;
    std::uint64_t value;
    int width;
    bool parses;
  } cases[] = {
      {"as built", 0, 0xEB, 1, true},
      {"another name", 3, 'N', 1, false},
      {"a FAT BPB where exFAT keeps zeros", 13, 8, 1, false},
      {"no 55 AA", 510, 0, 2, false},
      {"256-byte sectors", 108, 8, 1, false},
      {"8 KiB sectors", 108, 13, 1, false},
      {"64 MiB clusters", 109, 17, 1, false},
      {"no FAT", 110, 0, 1, false},
      {"three FATs", 110, 3, 1, false},
      {"FAT over the boot regions", 80, 12, 4, false},
      {"heap over the FAT", 88, 30, 4, false},
      {"no clusters", 92, 0, 4, false},
      {"root cluster 1", 96, 1, 4, false},
      {"root cluster past the heap", 96, 66, 4, false},
      {"a volume that ends before its heap", 72, 32, 8, false},
      {"a cluster count past the volume (clipped later, not refused)", 92, 100000, 4, true},
  };
  for (const auto& c : cases) {
    // A new builder for each row, so each row damages only the field it names.
    ExfatVolumeBuilder b;
    b.Boot(c.offset, c.value, c.width);
    EXPECT_EQ(ParseExfatBootSector(std::span<const std::byte>(b.Bytes()).first(512)).has_value(), c.parses) << c.what;
  }
  // The undamaged volume puts the heap 32 sectors in, the root at cluster 4 and 2^3 = 8 sectors in
  // a cluster; a volume length of 32 thus ends exactly where the heap begins.
  ExfatVolumeBuilder b;
  const auto boot = ParseExfatBootSector(std::span<const std::byte>(b.Bytes()).first(512));
  ASSERT_TRUE(boot);
  EXPECT_EQ(boot->cluster_heap_offset, 32u);
  EXPECT_EQ(boot->root_cluster, 4u);
  EXPECT_EQ(boot->sectors_per_cluster_shift, 3u);
}

// The main boot region is sectors 0 to 11 with its checksum sector at 11, the backup 12 to 23 with
// its checksum at 23. A wiped name or jump refuses a copy; a zeroed checksum keeps it usable with
// checksum_ok false, and when neither checksum matches the main copy is the one returned.
TEST(ReadExfatBootRegion, ChoosesTheCopyThatHoldsTogether) {
  const struct {
    const char* what;
    std::function<void(ExfatVolumeBuilder&)> damage;
    bool found;
    bool from_backup;
    bool checksum_ok;
  } cases[] = {
      {"both intact", {}, true, false, true},
      {"main boot sector wiped", [](ExfatVolumeBuilder& b) { b.Put(0, 0, 8); }, true, true, true},
      {"main checksum sector wiped", [](ExfatVolumeBuilder& b) { b.Put(11 * 512, 0, 8); }, true, true, true},
      {"main wiped, backup's checksum off",
       [](ExfatVolumeBuilder& b) {
         // Offset 3 is the main copy's 8-byte name; 12 * 512 + 11 * 512 is the backup's checksum
         // sector.
         b.Put(3, 0, 8);
         b.Put(12 * 512 + 11 * 512, 0, 4);
       },
       true, true, false},
      {"both checksums off",
       [](ExfatVolumeBuilder& b) {
         b.Put(11 * 512, 0, 4);
         b.Put(23 * 512, 0, 4);
       },
       true, false, false},
      {"both wiped",
       [](ExfatVolumeBuilder& b) {
         b.Put(3, 0, 8);
         b.Put(12 * 512 + 3, 0, 8);
       },
       false, false, false},
  };
  for (const auto& c : cases) {
    ExfatVolumeBuilder b;
    if (c.damage) c.damage(b);
    // Serves 512-byte sectors from the builder's bytes, and fails instead of copying when the
    // sector starts past the image or the span asked for runs past its end.
    const auto region = ReadExfatBootRegion([&](std::uint64_t sector, std::span<std::byte> out) {
      if ((sector + 1) * 512 > b.Bytes().size() || out.size() > b.Bytes().size() - sector * 512) return false;
      std::copy_n(b.Bytes().begin() + static_cast<std::ptrdiff_t>(sector * 512), out.size(), out.begin());
      return true;
    });
    ASSERT_EQ(region.has_value(), c.found) << c.what;
    if (!region) continue;
    EXPECT_EQ(region->from_backup, c.from_backup) << c.what;
    EXPECT_EQ(region->checksum_ok, c.checksum_ok) << c.what;
    // Both copies hold root cluster 4, so this holds whichever was chosen.
    EXPECT_EQ(region->boot.root_cluster, 4u) << c.what;
  }
}

// The checksum runs over the first 11 sectors but skips bytes 106 to 107 (volume flags) and 112
// (percent in use), which change while the volume is in use; byte 100, in the serial number, is
// counted.
TEST(ExfatBootChecksum, LeavesOutTheFlagsAndPercentInUse) {
  ExfatVolumeBuilder b;
  const auto region = std::span<const std::byte>(b.Bytes()).first(11 * 512);
  const std::uint32_t sum = ExfatBootChecksum(region, 512);
  b.Put(106, 0x0002, 2);  // VolumeDirty
  b.Put(112, 50, 1);      // PercentInUse
  EXPECT_EQ(ExfatBootChecksum(region, 512), sum);
  b.Put(100, 1, 1);  // the serial number counts
  EXPECT_NE(ExfatBootChecksum(region, 512), sum);
}

// The card: an MBR whose one entry is of type 7, which exFAT and NTFS share.
TEST(ExfatRecognition, TheCardsPartitionIsTakenForExfatByItsBootSector) {
  // The expectations take this partition to run from sector 32768 to 262144.
  const auto card = test::ExfatFixture("exfat-card.img");
  test::RecognitionHarness h;
  h.app.devices.AttachDiskImage(card);
  const DriveListing& listing = h.List();
  const auto entries = listing.partitions.at(0).Entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].file_system, "exFAT");
  EXPECT_EQ(listing.tree.Item(entries[0].item).label, "Partition - 1 ( exFAT )");

  PartitionParams params;
  params.FileSystemName = "exFAT";
  params.StartSector = test::kExfatCardPartitionStart;
  params.EndSector = 262144;
  FileSystemParams working;
  ASSERT_TRUE(ComputePartitionParams(h.app.sectors, PhysicalDrivePath(0), params, working));
  // mkfs.exfat put FAT 1 at 2048 sectors in and the heap at 4096, in clusters of 64 sectors.
  EXPECT_EQ(working.firstFAT, 32768u + 2048);
  EXPECT_EQ(working.FatSectors, 64u);
  // One FAT only, so no second one is placed.
  EXPECT_EQ(working.secondFAT, 0u);
  EXPECT_EQ(working.ReserveSecStart, 2048u);
  EXPECT_EQ(working.SectorsPerCluster, 64u);
  // exFAT numbers clusters from 2, so cluster 0 would sit two clusters before the heap: 32768 +
  // 4096 - 128 = 36736.
  EXPECT_EQ(working.Cluster0Start, 32768u + 4096 - 2 * 64);
  // RootStartSec holds the root directory's cluster number here, not a sector.
  EXPECT_EQ(working.RootStartSec, 4u);
  EXPECT_EQ(working.ParamsFileSystemName, FileSystemKind::kExfat);
  EXPECT_EQ(working.ParamsFileSystemName.Text(), "exFAT");
}

// On a copy, so the fixture stays whole, sector 0 is zeroed to drop the MBR; the search then lists
// the volume once from its main boot sector and not again from the backup 12 sectors on.
TEST(ExfatRecognition, AdvancedSearchFindsTheVolumeButNotItsBackupRegion) {
  test::TempDir dir;
  const auto card = dir / "card.img";
  std::filesystem::copy_file(test::ExfatFixture("exfat-card.img"), card);
  test::ZeroSectors(card, 0, 1);
  test::RecognitionHarness h;
  h.app.devices.AttachDiskImage(card);
  DriveListing& listing = h.List();
  EXPECT_EQ(listing.PartitionsOf(0).Count(), 0);
  const smpparam& disk = *listing.Geometry(*listing.tree.FindDrive(PhysicalDrivePath(0)));
  LostPartitionSearch search{.sectors = h.app.sectors, .listing = listing, .ui = &h.ui, .stop = {}, .silent = {}};
  EXPECT_EQ(AdvancedScan(search, disk), 1);
  const auto entries = listing.PartitionsOf(0).Entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].file_system, "exFAT");
  EXPECT_EQ(entries[0].start, test::kExfatCardPartitionStart);
  EXPECT_EQ(entries[0].end, 262144u);
}

TEST(ExfatRecognition, BootSectorCandidates) {
  ExfatVolumeBuilder b;
  const auto sector = [&](std::uint64_t n) { return std::span<const std::byte>(b.Bytes()).subspan(n * 512, 512); };
  // A candidate's end is the sector it was read at plus the volume's length.
  const auto main = TestBootSector(sector(0), 100);
  ASSERT_TRUE(main);
  EXPECT_EQ(main->file_system, "exFAT");
  EXPECT_EQ(main->end, 100 + b.Sectors());
  EXPECT_EQ(FileSystemBySignature(sector(0)), "exFAT");
  // Read as if at 112, twelve sectors past 100, the backup sector counts as the backup of a volume
  // starting at 100.
  const auto backup = TestBootSector(sector(12), 112);
  ASSERT_TRUE(backup);
  EXPECT_TRUE(IsBackupBootSector(*backup, "exFAT", 100));
  EXPECT_FALSE(IsBackupBootSector(*main, "exFAT", 100));
  // "EXFAT   " as the OEM name of a FAT32 boot sector is FAT32 still.
  test::MemoryDisk disk(1);
  // A FAT32 boot sector of 70000 sectors at sector 0, whose name is then overwritten.
  disk.Fat32Boot(0, 8, 32, 100, 2, 70000);
  disk.Text(0, 3, "EXFAT   ");
  EXPECT_EQ(TestBootSector(disk.Sector(0), 0)->file_system, "FAT32");
  EXPECT_EQ(FileSystemBySignature(disk.Sector(0)), "FAT32");
}

}  // namespace
}  // namespace pellora
