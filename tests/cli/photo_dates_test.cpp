// pellora-cli photo --keep-dates: carved photos take the date their EXIF data says they were taken.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>

#include "carving/exif_date.hpp"
#include "support/cli_runner.hpp"
#include "support/temp_dir.hpp"

namespace pellora {
namespace {

// Returns a default RecordedTime when stat fails, so a missing file can never equal an EXIF date
// or be later than the start bound.
RecordedTime ModifiedAt(const std::filesystem::path& file) {
  struct stat status {};
  if (::stat(file.c_str(), &status) != 0) return {};
  // Only whole seconds of the modification time are kept and the nanoseconds are dropped, so it
  // compares directly with a date taken from EXIF.
  return RecordedTime(std::chrono::seconds(status.st_mtim.tv_sec));
}

TEST(PhotoCommand, KeepDatesGivesEachPhotoItsExifDate) {
  test::TempDir dest;
  const auto result = test::RunCli({"--image", test::SampleCard().string(), "photo", "--drive", "disk:0", "--dest",
                                    dest.Path().string(), "--keep-dates"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  // Undated photos must carry a write time later than this bound, set one hour before now.
  const auto started = std::chrono::system_clock::now() - std::chrono::hours(1);
  std::size_t dated = 0;
  std::size_t undated = 0;
  bool sunrise = false;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dest / "Pellora/Photo Search/General/JPG")) {
    if (!entry.is_regular_file()) continue;
    SCOPED_TRACE(entry.path().string());
    const std::string bytes = test::ReadFile(entry.path());
    // Only the file's first kExifHeadBytes, or the whole file if it is shorter, are searched for
    // the date.
    const auto taken = ExifDateTaken(
        std::span(reinterpret_cast<const std::byte*>(bytes.data()), std::min(bytes.size(), kExifHeadBytes)));
    if (taken) {
      ++dated;
      EXPECT_EQ(ModifiedAt(entry.path()), *taken);
      sunrise = sunrise || *taken == LocalMoment(2025, 9, 12, 6, 41, 0);
    } else {
      ++undated;  // the photo saved without EXIF data keeps the time it was written
      EXPECT_GT(ModifiedAt(entry.path()), started);
    }
  }
  // The minimum counts stop an empty or all-undated destination from passing without checking
  // anything.
  EXPECT_GE(dated, 10u);
  EXPECT_GE(undated, 1u);
  EXPECT_TRUE(sunrise);
}

}  // namespace
}  // namespace pellora
