/*
 * Checks the sample card image through the command-line tool. It reads raw sectors to confirm that
 * the partition table and the FAT32 boot sector sit where the card's layout puts them. It then
 * runs Basic and Deep Search on partition 1 and checks that both give the one lost folder the same
 * made-up name.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>

#include "support/cli_runner.hpp"
#include "support/fls_oracle.hpp"
#include "support/temp_dir.hpp"

namespace pellora {
namespace {

TEST(SampleCard, HoldsAnMbrAndAFat32BootSectorWhereTheyBelong) {
  const auto card = test::SampleCard().string();
  const auto mbr = test::RunCli({"--image", card, "sectors", "--drive", "disk:0", "--sector", "0", "--raw"});
  ASSERT_EQ(mbr.exit_code, 0) << mbr.err;
  ASSERT_EQ(mbr.out.size(), 512u);
  // Bytes 510 and 511 of a master boot record hold the 0x55 0xAA signature.
  EXPECT_EQ(mbr.out.substr(510), "\x55\xAA");
  // Offset 446 starts the first partition entry, and its fifth byte is the partition type.
  EXPECT_EQ(static_cast<unsigned char>(mbr.out[446 + 4]), 0x0C);  // FAT32 with LBA
  const auto boot = test::RunCli({"--image", card, "sectors", "--drive", "disk:0", "--sector",
                                  std::to_string(test::kSampleCardPartitionStart), "--raw"});
  ASSERT_EQ(boot.exit_code, 0) << boot.err;
  // A FAT32 boot sector keeps its file system type text at offset 82, so the first five bytes
  // there read FAT32.
  EXPECT_EQ(boot.out.substr(82, 5), "FAT32");
}

// DCIM/101PELLO lost its entry: Basic and Deep Search give the folder the same made-up name.
TEST(SampleCard, BasicAndDeepNameTheLostFolderAlike) {
  const auto card = test::SampleCard().string();
  for (const char* mode : {"basic", "deep"}) {
    SCOPED_TRACE(mode);
    const test::FoundTree found =
        test::BasicTree({"--json", "--image", card, mode, "--drive", "disk:0", "--partition", "1"});
    std::vector<std::string> lost;
    for (const auto& [path, entry] : found) {
      const std::string name = path.substr(path.rfind('/') + 1);  // npos + 1: the whole path
      // A made-up name is "DIR" followed by a digit, such as "DIR2"; the size test keeps name[3]
      // in range.
      if (entry.folder && name.starts_with("DIR") && name.size() > 3 && std::isdigit(name[3])) lost.push_back(path);
    }
    ASSERT_EQ(lost.size(), 1u);
    EXPECT_TRUE(lost.front().ends_with("DCIM/DIR2")) << lost.front();
    // Finding the photo below it shows that the made-up name is attached to the lost folder's
    // contents.
    EXPECT_TRUE(found.contains(lost.front() + "/IMG_0101.JPG"));
  }
}

}  // namespace
}  // namespace pellora
