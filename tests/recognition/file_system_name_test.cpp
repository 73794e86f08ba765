/*
 * Checks the name chosen for a partition without a readable boot sector, first from its start and
 * end sectors and then from the text of a tree label.
 */
#include "recognition/file_system_name.hpp"

#include <gtest/gtest.h>

namespace pellora {
namespace {

// With 512-byte sectors, 2097152 is 1 GiB: NTFS from 35 GiB, FAT32 below it down to 2048 sectors,
// Unknown under that or when the end lies before the start.
TEST(FileSystemName, GuessedFromTheSizeOfABareDisk) {
  constexpr std::uint64_t kGiB = 2097152;  // sectors
  EXPECT_EQ(GuessFileSystemBySize(0, 8 * kGiB), "FAT32");
  EXPECT_EQ(GuessFileSystemBySize(63, 64 * kGiB), "NTFS");
  EXPECT_EQ(GuessFileSystemBySize(0, 35 * kGiB - 1), "FAT32");  // 34 GiB and a bit: still FAT32
  EXPECT_EQ(GuessFileSystemBySize(0, 35 * kGiB), "NTFS");
  EXPECT_EQ(GuessFileSystemBySize(0, 2048), "FAT32");
  EXPECT_EQ(GuessFileSystemBySize(0, 2047), "Unknown");
  EXPECT_EQ(GuessFileSystemBySize(100, 50), "Unknown");
}

TEST(FileSystemName, TakenFromALabel) {
  EXPECT_EQ(FileSystemFromLabel("Partition - 2 ( FAT32 )"), "FAT32");
  EXPECT_EQ(FileSystemFromLabel("NTFS"), "NTFS");
  EXPECT_EQ(FileSystemFromLabel("FAT16 or FAT32"), "FAT16");  // the first name of the list wins
  EXPECT_EQ(FileSystemFromLabel("Partition - 1 ( exFAT )"), "exFAT");
  EXPECT_EQ(FileSystemFromLabel("HPFS"), "Unknown");
  EXPECT_EQ(FileSystemFromLabel(""), "Unknown");
}

}  // namespace
}  // namespace pellora
