// Where a destination keeps its bytes, compared with the drive being read by device: through
// partitions, mapped devices, loop devices (whatever their offset) and the mounts over them.
#include "storage/source_medium.hpp"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace pellora {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

std::string Fixture(const char* name) {
  return test::ReadFile(fs::path(PELLORA_SOURCE_DIR) / "tests/fixtures/mountinfo" / name);
}

TEST(MountInfo, ReadsTheSourceAndTypeOfEveryMountAndPassesOverBrokenLines) {
  const std::vector<MountInfoEntry> card = ParseMountInfo(Fixture("card-reader.txt"));
  ASSERT_EQ(card.size(), 9u);
  struct Expected {
    std::size_t index;
    unsigned major, minor;
    const char* mount_point;
    const char* fs_type;
    const char* source;
  };
  const Expected expected[] = {
      {6, 8, 17, "/media/ann/CARD", "vfat", "/dev/sdb1"},
      {7, 179, 1, "/media/ann/My Photos", "exfat", "/dev/mmcblk0p1"},
      {8, 0, 65, "/run/user/1000/gvfs", "fuse.gvfsd-fuse", "gvfsd-fuse"},
  };
  for (const Expected& e : expected) {
    const MountInfoEntry& m = card[e.index];
    EXPECT_EQ(m.major, e.major) << e.mount_point;
    EXPECT_EQ(m.minor, e.minor) << e.mount_point;
    EXPECT_EQ(m.mount_point, e.mount_point);
    EXPECT_EQ(m.fs_type, e.fs_type);
    EXPECT_EQ(m.source, e.source);
  }
  const std::vector<MountInfoEntry> loops = ParseMountInfo(Fixture("loop-and-fuse.txt"));
  ASSERT_EQ(loops.size(), 6u);  // the line of prose and the one with a broken device number are passed over
  EXPECT_EQ(loops[4].source, "FaultyMedium");
  EXPECT_EQ(loops[5].mount_point, "/mnt/same disk");
  EXPECT_EQ(loops[5].fs_type, "btrfs");
}

// A sysfs of a machine whose own disk is sda (sda2 its root), with a card in a reader (sdb, one
// partition) and in a slot (mmcblk0), and loop devices over image files: loop0 over the card's image
// with an offset, loop1 over the same file whole, loop2 over the card reader's device itself.
struct MachineSysfs {
  TempDir dir;
  fs::path image;  // the card's image file
  MachineSysfs() : image(dir / "card.img") {
    test::WriteFile(image, std::string(4096, 'c'));
    const fs::path devices = dir / "devices";
    const std::pair<const char*, const char*> disks[] = {
        {"pci0000:00/ata1/block/sda", "8:0"},     {"pci0000:00/usb1/block/sdb", "8:16"},
        {"platform/mmc0/block/mmcblk0", "179:0"}, {"virtual/block/loop0", "7:0"},
        {"virtual/block/loop1", "7:1"},           {"virtual/block/loop2", "7:2"}};
    fs::create_directories(dir / "dev/block");
    fs::create_directories(dir / "class/block");
    for (const auto& [path, number] : disks) {
      fs::create_directories(devices / path);
      fs::create_directory_symlink(devices / path, dir / "dev/block" / number);
    }
    const std::pair<const char*, const char*> partitions[] = {{"pci0000:00/ata1/block/sda/sda2", "8:2"},
                                                              {"pci0000:00/usb1/block/sdb/sdb1", "8:17"},
                                                              {"platform/mmc0/block/mmcblk0/mmcblk0p1", "179:1"},
                                                              {"virtual/block/loop1/loop1p1", "259:0"}};
    for (const auto& [path, number] : partitions) {
      fs::create_directories(devices / path);
      test::WriteFile(devices / path / "partition", "1\n");
      fs::create_directory_symlink(devices / path, dir / "dev/block" / number);
    }
    for (const char* loop : {"loop0", "loop1", "loop2"})
      fs::create_directories(devices / "virtual/block" / loop / "loop");
    test::WriteFile(devices / "virtual/block/loop0/loop/backing_file", image.string() + "\n");
    test::WriteFile(devices / "virtual/block/loop0/loop/offset", "1048576\n");
    test::WriteFile(devices / "virtual/block/loop1/loop/backing_file", image.string() + "\n");
    test::WriteFile(devices / "virtual/block/loop1/loop/offset", "0\n");
  }
};

TEST(StoragePlaces, AFileSystemOnAPartitionALoopDeviceOrItsPartitionMeetsTheDriveItStoresOn) {
  MachineSysfs sysfs;
  const StorageProbe probe(sysfs.dir.Path(), "");
  const StoragePlaces image = probe.OfFile(sysfs.image);
  ASSERT_EQ(image.files.size(), 1u);
  struct Case {
    dev_t destination;
    const StoragePlaces& drive;
    bool meets;
    const char* what;
  };
  const StoragePlaces reader = probe.OfBlockDevice(makedev(8, 16));
  const StoragePlaces own_disk = probe.OfBlockDevice(makedev(8, 0));
  const Case cases[] = {
      {makedev(8, 17), reader, true, "a partition of the card in the reader"},
      {makedev(8, 2), reader, false, "the machine's own disk"},
      {makedev(7, 0), image, true, "a loop device over the card's image, at an offset"},
      {makedev(259, 0), image, true, "a partition of a loop device over the card's image"},
      {makedev(179, 1), image, false, "another card"},
      {makedev(8, 2), own_disk, true, "the disk the image lies on is the drive: its root meets it"},
  };
  for (const Case& c : cases) EXPECT_EQ(probe.OfBlockDevice(c.destination).Meets(c.drive), c.meets) << c.what;
  // Two loop devices over one file are one medium, whatever their offsets.
  EXPECT_TRUE(probe.OfBlockDevice(makedev(7, 1)).Meets(probe.OfBlockDevice(makedev(7, 0))));
}

// The real folder of the test stands on a device; the made-up sysfs and mount table say what that
// device is, and the check of a destination there follows them to the drive's own file.
TEST(WriteTarget, ADestinationIsComparedByDeviceThroughLoopsAndMountsNeverByPath) {
  MachineSysfs sysfs;
  TempDir destination;
  struct stat folder {};
  ASSERT_EQ(::stat(destination.Path().c_str(), &folder), 0);
  const std::string here = std::to_string(major(folder.st_dev)) + ":" + std::to_string(minor(folder.st_dev));
  const fs::path out = destination / "recovered" / "DCIM";
  fs::remove(sysfs.dir / "dev/block" / here);  // the made-up machine's own numbers give way to the real one

  // The folder's device is a loop device over the card's image: refused, though no path matches.
  const fs::path loop = sysfs.dir / "devices/virtual/block/loop0";
  fs::create_directory_symlink(loop, sysfs.dir / "dev/block" / here);
  {
    const StorageProbe probe(sysfs.dir.Path(), "");
    const StoragePlaces drive = probe.OfFile(sysfs.image);
    EXPECT_EQ(CheckWriteTarget(drive, out, probe).verdict, WriteCheck::Verdict::kOnDrive);
    // The image file itself, as an image or a map to write: the drive itself.
    EXPECT_EQ(CheckWriteTarget(drive, sysfs.image, probe).verdict, WriteCheck::Verdict::kIsDrive);
    // Another image's drive: elsewhere.
    test::WriteFile(sysfs.dir / "other.img", "o");
    EXPECT_EQ(CheckWriteTarget(probe.OfFile(sysfs.dir / "other.img"), out, probe).verdict,
              WriteCheck::Verdict::kElsewhere);
  }
  fs::remove(sysfs.dir / "dev/block" / here);

  struct Case {
    std::string mount_table;
    WriteCheck::Verdict verdict;
    const char* source;
    const char* what;
  };
  const Case cases[] = {
      {"48 28 " + here + " / /x rw - fuse " + sysfs.image.string() + " rw\n", WriteCheck::Verdict::kOnDrive, "",
       "ntfs-3g over the card's image file"},
      {"49 28 " + here + " / /x ro - fuse FaultyMedium ro\n", WriteCheck::Verdict::kUnknown, "FaultyMedium",
       "a FUSE file system that names no file or device"},
      {"50 28 " + here + " / /x rw - fuse.sshfs ann@host:/photos rw\n", WriteCheck::Verdict::kUnknown,
       "ann@host:/photos", "sshfs"},
      {"51 28 " + here + " / /x rw - tmpfs tmpfs rw\n", WriteCheck::Verdict::kElsewhere, "", "a tmpfs"},
      {"", WriteCheck::Verdict::kElsewhere, "", "nothing known of the device"},
  };
  for (const Case& c : cases) {
    const StorageProbe probe(sysfs.dir.Path(), c.mount_table);
    const WriteCheck check = CheckWriteTarget(probe.OfFile(sysfs.image), out, probe);
    EXPECT_EQ(check.verdict, c.verdict) << c.what;
    EXPECT_EQ(check.unknown_source, c.source) << c.what;
  }
}

}  // namespace
}  // namespace pellora
