// The engine on volumes made by mkfs.exfat and exfat-fuse, against The Sleuth Kit's fls and icat.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "exfat/volume_tree.hpp"
#include "support/exfat_image.hpp"
#include "support/temp_dir.hpp"

namespace pellora {
namespace {

using test::ExfatFixture;
using test::kExfatCardPartitionStart;

// What kept.bin and gone.bin were written with: a cluster at a time in turn, each line telling
// which file and cluster it belongs to.
std::string Interleaved(const std::string& tag, int clusters) {
  std::string bytes;
  for (int i = 0; i < clusters; ++i) {
    std::string block;
    for (int k = 0; k < 32768 / 32; ++k) {
      char line[64];
      std::snprintf(line, sizeof line, "%s cluster %04d line %04d\n", tag.c_str(), i, k);
      block += line;
    }
    block.resize(32768, '.');
    bytes += block;
  }
  return bytes;
}

class ExfatCard : public ::testing::Test {
 protected:
  const std::filesystem::path image = ExfatFixture("exfat-card.img");
  test::ExfatDisk disk{image};
  ExfatFileSystem fs = disk.FileSystem(kExfatCardPartitionStart);
  test::WalkedTree tree = test::WalkTree(fs);
};

TEST_F(ExfatCard, ListsWhatFlsListsWithTheSameSizesAndDeletedMarks) {
  const test::FoundTree fls = test::FlsTree(image, kExfatCardPartitionStart);
  test::ExpectFlsTreeFound(fls, tree.found);
  for (const auto& [path, found] : tree.found) EXPECT_TRUE(fls.contains(path)) << "not in fls: " << path;

  EXPECT_EQ(fs.label, "PELLORA");
  EXPECT_TRUE(fs.BitmapRead());
  EXPECT_TRUE(fs.upcase.FromVolume());
  for (const auto& [path, entry] : tree.entries) EXPECT_TRUE(entry.name_hash_ok) << path;
  EXPECT_TRUE(tree.found.at("DCIM/101PELLO").deleted);
  EXPECT_TRUE(tree.found.at("DCIM/101PELLO/IMG_0102.JPG").deleted);
  EXPECT_FALSE(tree.walk.stopped);
}

TEST_F(ExfatCard, AFolderOfSixHundredFilesSpansTwoClustersLinkedThroughTheFat) {
  const ExfatEntry& many = tree.entries.at("Many");
  EXPECT_EQ(many.extents.rule, ExtentRule::kFatChain);
  EXPECT_EQ(many.extents.runs.size(), 2u);
  const auto count = [&](bool deleted) {
    return std::count_if(tree.entries.begin(), tree.entries.end(), [&](const auto& e) {
      return e.first.starts_with("Many/") && e.second.set.deleted == deleted;
    });
  };
  EXPECT_EQ(count(false), 579);
  EXPECT_EQ(count(true), 21);
  // The deleted ones lie in the second cluster.
  const std::uint64_t second = fs.volume.ClusterSector(many.extents.runs[1].first);
  for (int i = 400; i <= 420; ++i) {
    const ExfatEntry& e = tree.entries.at("Many/file_" + std::to_string(i) + ".txt");
    EXPECT_GE(e.entry_sector, second) << i;
    EXPECT_LT(e.entry_sector, second + fs.volume.geometry.sectors_per_cluster) << i;
  }
}

TEST_F(ExfatCard, ContentsMatchIcatAndTheDeletedFragmentedFileComesBackWhole) {
  const auto inodes = test::FlsInodes(image, kExfatCardPartitionStart);
  int compared = 0;
  for (const auto& [path, entry] : tree.entries) {
    if (entry.set.Directory() || path == "Fragmented/gone.bin") continue;
    // Of the many small files, the first and last, and those around the deleted ones.
    if (path.starts_with("Many/") && path != "Many/file_001.txt" && path != "Many/file_600.txt" &&
        !path.starts_with("Many/file_39") && !path.starts_with("Many/file_4"))
      continue;
    const auto ours = test::ExfatFileBytes(fs.volume, entry);
    ASSERT_TRUE(ours) << path;
    EXPECT_EQ(*ours, test::Icat(image, kExfatCardPartitionStart, inodes.at(path))) << path;
    ++compared;
  }
  EXPECT_GT(compared, 30);

  const ExfatEntry& kept = tree.entries.at("Fragmented/kept.bin");
  EXPECT_EQ(kept.extents.rule, ExtentRule::kFatChain);
  EXPECT_EQ(kept.extents.runs.size(), 12u);
  EXPECT_EQ(test::ExfatFileBytes(fs.volume, kept), Interleaved("first", 12));
  // exfat-fuse cleared the deleted file's chain; its clusters are the free ones between kept.bin's.
  // (The Sleuth Kit's icat reads a deleted file's clusters one after the other from the first, so
  // half of what it gives here is kept.bin's.)
  const ExfatEntry& gone = tree.entries.at("Fragmented/gone.bin");
  EXPECT_TRUE(gone.set.deleted);
  EXPECT_EQ(gone.extents.rule, ExtentRule::kFreeClusters);
  EXPECT_EQ(gone.extents.reused_clusters, 0u);
  EXPECT_EQ(test::ExfatFileBytes(fs.volume, gone), Interleaved("second", 12));
}

TEST_F(ExfatCard, ListsDatesAndTimesAsTheCameraWroteThem) {
  // The fixture's files were stamped a minute apart in the order of their names.
  const ExfatEntrySet& first = tree.entries.at("DCIM/100PELLO/Holiday at the beach 2026.jpg").set;
  EXPECT_EQ(first.modified.Text().date, "01-JUL-2026");
  EXPECT_EQ(first.modified.Text().time, "10:00:00");
  EXPECT_EQ(first.modified.OffsetMinutes(), 0);  // written in UTC, and saying so
  EXPECT_EQ(tree.entries.at("DCIM/100PELLO/IMG_0002.JPG").set.modified.Text().time, "10:02:00");
}

TEST_F(ExfatCard, FindsTheFoldersWhoseEntriesAreGone) {
  const ExfatVolumeTree basic = BuildExfatVolumeTree(fs);
  EXPECT_FALSE(basic.stopped);
  std::vector<const ExfatFoundFolder*> lost;
  for (const ExfatFoundFolder& folder : basic.partition.folders)
    if (folder.lost) lost.push_back(&folder);
  ASSERT_EQ(lost.size(), 2u);
  const auto names = [](const ExfatFoundFolder& folder) {
    std::vector<std::string> out;
    for (const ExfatEntry& e : folder.files) out.push_back(e.set.name + (e.set.deleted ? " *" : ""));
    return out;
  };
  // "Old": nothing names it any more; it is the first lost folder at the top, and holds "Trip".
  const test::FoundPaths paths = test::PathsOf(basic.partition);
  ASSERT_TRUE(paths.folders.contains("DIR1"));
  const ExfatFoundFolder& old = *paths.folders.at("DIR1");
  EXPECT_FALSE(old.parent);
  EXPECT_THAT(names(old), ::testing::UnorderedElementsAre("packing.txt *"));
  // "Trip": named by the lost "Old", and placed under it by that name.
  ASSERT_TRUE(paths.folders.contains("DIR1/Trip"));
  const ExfatFoundFolder& trip = *paths.folders.at("DIR1/Trip");
  EXPECT_TRUE(trip.lost);
  EXPECT_TRUE(trip.deleted);
  EXPECT_EQ(basic.partition.folders[*trip.parent].self, old.self);
  EXPECT_THAT(names(trip), ::testing::UnorderedElementsAre("day one.txt *", "day two.txt *", "IMG_0900.JPG *"));

  // Their files read as The Sleuth Kit reads its orphans.
  const auto inodes = test::FlsInodes(image, kExfatCardPartitionStart);
  for (const ExfatEntry& e : trip.files) {
    const auto ours = test::ExfatFileBytes(fs.volume, e);
    ASSERT_TRUE(ours) << e.set.name;
    EXPECT_EQ(*ours, test::Icat(image, kExfatCardPartitionStart, inodes.at("$OrphanFiles/Trip/" + e.set.name)));
  }
}

TEST(ExfatSampleCard, TheDeletedPhotosComeBackWithTheirNames) {
  const auto card = test::ExfatSampleCard();
  test::ExfatDisk disk(card);
  const ExfatFileSystem fs = disk.FileSystem(test::kExfatSampleCardPartitionStart);
  const test::WalkedTree tree = test::WalkTree(fs);
  const auto inodes = test::FlsInodes(card, test::kExfatSampleCardPartitionStart);
  for (const char* name : {"IMG_0004.JPG", "Birthday party - cake and candles.jpg"}) {
    const std::string path = std::string("DCIM/100PELLO/") + name;
    const ExfatEntry& photo = tree.entries.at(path);
    EXPECT_TRUE(photo.set.deleted) << name;
    const auto bytes = test::ExfatFileBytes(fs.volume, photo);
    ASSERT_TRUE(bytes) << name;
    EXPECT_TRUE(bytes->starts_with("\xFF\xD8") && bytes->ends_with("\xFF\xD9")) << name;
    EXPECT_EQ(*bytes, test::Icat(card, test::kExfatSampleCardPartitionStart, inodes.at(path))) << name;
  }
}

// A volume without a partition table lists exactly what fls lists, and every file reads as icat
// reads it.
test::WalkedTree ExpectAsFlsAndIcat(const std::filesystem::path& image, const ExfatFileSystem& fs) {
  test::WalkedTree tree = test::WalkTree(fs);
  const test::FoundTree fls = test::FlsTree(image);
  test::ExpectFlsTreeFound(fls, tree.found);
  EXPECT_EQ(tree.found.size(), fls.size());
  const auto inodes = test::FlsInodes(image);
  for (const auto& [path, entry] : tree.entries) {
    if (entry.set.Directory()) continue;
    EXPECT_EQ(test::ExfatFileBytes(fs.volume, entry), test::Icat(image, 0, inodes.at(path))) << path;
  }
  return tree;
}

TEST(ExfatSuperfloppy, ListsAndReadsWhatFlsAndIcatDo) {
  const auto image = ExfatFixture("exfat-superfloppy.img");
  test::ExfatDisk disk(image);
  const ExfatFileSystem fs = disk.FileSystem();
  const test::WalkedTree tree = ExpectAsFlsAndIcat(image, fs);
  EXPECT_TRUE(tree.found.contains("Photos/deleted notes.txt"));
  for (const ExfatFoundFolder& folder : BuildExfatVolumeTree(fs).partition.folders) EXPECT_FALSE(folder.lost);
}

TEST(ExfatFourKSectors, AVolumeOf4096ByteSectorsIsReadInItsOwnUnitsAndFromItsBackup) {
  const auto image = ExfatFixture("exfat-4k-sectors.img");
  test::ExfatDisk disk(image);
  const ExfatFileSystem fs = disk.FileSystem();
  EXPECT_EQ(fs.volume.geometry.sectors_per_cluster, 32u);  // 16 KiB
  const test::WalkedTree tree = ExpectAsFlsAndIcat(image, fs);
  EXPECT_TRUE(tree.found.at("gone.txt").deleted);

  // Its backup region lies 12 of its own sectors in: 512-byte sector 96.
  test::TempDir dir;
  const auto damaged = dir / "damaged.img";
  std::filesystem::copy_file(image, damaged);
  test::ZeroSectors(damaged, 0, 8);
  test::ExfatDisk damaged_disk(damaged);
  ExfatBootRegion region;
  const auto volume = damaged_disk.Volume(0, 0, &region);
  ASSERT_TRUE(volume);
  EXPECT_TRUE(region.from_backup);
  EXPECT_EQ(volume->geometry, fs.volume.geometry);
  EXPECT_EQ(test::WalkTree(OpenExfatFileSystem(*volume)).found, tree.found);
}

TEST(ExfatBackupBoot, AVolumeWhoseMainBootSectorIsGoneIsReadFromItsBackup) {
  test::ExfatDisk intact(ExfatFixture("exfat-superfloppy.img"));
  test::ExfatDisk damaged(ExfatFixture("exfat-backup-boot.img"));
  ExfatBootRegion region;
  const auto volume = damaged.Volume(0, 0, &region);
  ASSERT_TRUE(volume);
  EXPECT_TRUE(region.from_backup);
  EXPECT_EQ(region.Note(), kExfatBackupBootNote);
  EXPECT_EQ(volume->geometry, intact.Volume()->geometry);
  const test::WalkedTree from_backup = test::WalkTree(OpenExfatFileSystem(*volume));
  EXPECT_EQ(from_backup.found, test::WalkTree(intact.FileSystem()).found);
  EXPECT_TRUE(from_backup.found.contains("Photos/deleted notes.txt"));
}

}  // namespace
}  // namespace pellora
