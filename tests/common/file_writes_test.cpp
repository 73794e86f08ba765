// Writing files whole, replacing one only once its successor is on the disk, and the byte readers.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "common/byte_reader.hpp"
#include "common/file_times.hpp"
#include "common/file_writes.hpp"
#include "support/temp_dir.hpp"

namespace pellora {
namespace {

namespace fs = std::filesystem;

std::span<const std::byte> Bytes(std::string_view text) { return std::as_bytes(std::span(text.data(), text.size())); }

// A replacement takes the path's name only once it is whole: a file given up before (a failed
// write, a crash) leaves what was there, and no temporary file stays beside it either way.
TEST(FileReplacement, TheOldFileStaysUntilTheNewOneIsWholeAndNothingElseStays) {
  test::TempDir dir;
  const fs::path path = dir / "card.DMC";
  test::WriteFile(path, "old");
  {
    FileReplacement replacement(path, ".part");
    ASSERT_EQ(replacement.Create(), 0);
    ASSERT_TRUE(replacement.File().Write(Bytes("half of the new")));
    EXPECT_EQ(test::ReadFile(path), "old");
    EXPECT_TRUE(fs::exists(dir / "card.DMC.part"));
  }  // given up
  EXPECT_EQ(test::ReadFile(path), "old");
  EXPECT_FALSE(fs::exists(dir / "card.DMC.part"));

  FileReplacement replacement(path, ".part");
  ASSERT_EQ(replacement.Create(), 0);
  ASSERT_TRUE(replacement.File().Write(Bytes("new")));
  ASSERT_EQ(replacement.Flush(), 0);
  ASSERT_EQ(replacement.Rename(), 0);
  EXPECT_EQ(test::ReadFile(path), "new");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);

  EXPECT_EQ(ReplaceFileAtomically(path, "newer"), 0);
  EXPECT_EQ(test::ReadFile(path), "newer");
  EXPECT_NE(ReplaceFileAtomically(dir / "missing" / "x", "text"), 0);
}

// A write the destination takes only part of says why (a full disk), instead of passing for a
// whole one.
TEST(WriteAll, EveryByteOrTheReason) {
  test::TempDir dir;
  const fs::path path = dir / "out.bin";
  OutputFile file;
  ASSERT_EQ(file.Create(path), 0);
  EXPECT_EQ(WriteAll(-1, Bytes("x")), EBADF);
  const std::string big(1 << 20, 'b');
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  EXPECT_FALSE(file.Write(Bytes(big)));
  const int error = file.Error();
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
  EXPECT_EQ(error, EFBIG);
  EXPECT_EQ(fs::file_size(path), 4096u);
}

TEST(SetModificationTime, TheFileTakesTheMomentGivenToTheNanosecond) {
  test::TempDir dir;
  const fs::path path = dir / "photo.jpg";
  test::WriteFile(path, "jpeg");
  const RecordedTime when{std::chrono::seconds(1'700'000'000) + std::chrono::nanoseconds(123'456'789)};
  ASSERT_TRUE(SetModificationTime(path, when));
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mtim.tv_sec, 1'700'000'000);
  EXPECT_EQ(info.st_mtim.tv_nsec, 123'456'789);
  EXPECT_FALSE(SetModificationTime(dir / "missing", when));
}

TEST(ByteReader, BigAndLittleEndianFieldsAndNothingPastTheEnd) {
  const std::byte bytes[] = {std::byte{0x01}, std::byte{0x02}, std::byte{0x03}, std::byte{0x04},
                             std::byte{0x05}, std::byte{0x06}, std::byte{0x07}, std::byte{0x08}};
  EXPECT_EQ(Be16(bytes, 0), 0x0102u);
  EXPECT_EQ(Le16(bytes, 0), 0x0201u);
  EXPECT_EQ(Be32(bytes, 4), 0x05060708u);
  EXPECT_EQ(Le32(bytes, 4), 0x08070605u);
  EXPECT_EQ(Be64(bytes, 0), 0x0102030405060708ull);
  EXPECT_THROW(Be32(bytes, 6), std::out_of_range);
  EXPECT_THROW(Be16(bytes, UINT64_MAX), std::out_of_range);
}

}  // namespace
}  // namespace pellora
