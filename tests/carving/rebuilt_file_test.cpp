// A rebuilt file takes the carved file's name only when it is whole on the destination; what it
// could not read is counted and makes it damaged.
#include "carving/rebuilt_file.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "support/faulty_source.hpp"
#include "support/small_mount.hpp"
#include "support/temp_dir.hpp"

namespace pellora {
namespace {

// Each of the 64 sectors is 512 bytes, and both runs in kRuns lie inside it: sectors 20 to 27, and
// bytes 1024 to 2023 across sectors 2 and 3.
constexpr std::size_t kMediumBytes = 64 * 512;

struct Medium {
  std::shared_ptr<const std::vector<std::byte>> bytes =
      std::make_shared<const std::vector<std::byte>>(test::PatternBytes(kMediumBytes));
  std::shared_ptr<test::FaultPlan> plan = std::make_shared<test::FaultPlan>();
  // Members are initialised in declaration order, so bytes and plan must stay above source, which
  // is built from them; the tests change plan after construction and expect the source to see it.
  test::FaultySource source{bytes, plan};

  // What the runs hold, with zeros for the sectors in bad.
  std::vector<std::byte> Expected(const std::vector<MediumRun>& runs) const {
    std::vector<std::byte> out;
    for (const MediumRun& run : runs)
      for (std::uint64_t at = run.offset; at < run.offset + run.length; ++at) {
        bool bad = false;
        // Each bad_sectors pair is a half-open range of sectors, [first, end), turned into bytes
        // by multiplying by 512; {22, 23} zeroes bytes 11264 to 11775.
        for (const auto& [first, end] : plan->bad_sectors) bad = bad || (at >= first * 512 && at < end * 512);
        out.push_back(bad ? std::byte{0} : (*bytes)[at]);
      }
    return out;
  }
};

std::vector<std::byte> Bytes(const std::filesystem::path& file) {
  const std::string text = test::ReadFile(file);
  const auto* data = reinterpret_cast<const std::byte*>(text.data());
  return {data, data + text.size()};
}

// The runs are in file order, not medium order: the second lies before the first on the medium.
// The rebuilt file is 4096 + 1000 = 5096 bytes, the file_bytes used below.
const std::vector<MediumRun> kRuns = {{.offset = 20 * 512, .length = 8 * 512}, {.offset = 2 * 512, .length = 1000}};

TEST(RebuiltFile, TakesTheNameWhenWholeAndCountsWhatItCouldNotRead) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> bad_sectors;
    std::uint64_t unreadable;
  };
  for (const Case& c :
       {Case{"every sector read", {}, 0}, Case{"one sector of the first run unreadable", {{22, 23}}, 512},
        Case{"a sector of each run unreadable", {{27, 28}, {2, 3}}, 1024}}) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    Medium medium;
    medium.plan->bad_sectors = c.bad_sectors;
    const std::filesystem::path path = dir / "f0001.jpg";
    // The carved file exists before the rebuild, so each case checks that it is replaced and that
    // no other file is left beside it.
    test::WriteFile(path, "as carved");
    const RebuiltWriteResult written = WriteRebuiltFile(medium.source, kRuns, path);
    EXPECT_EQ(written.end, RebuiltWrite::kWritten);
    EXPECT_EQ(written.unreadable, c.unreadable);
    EXPECT_EQ(Bytes(path), medium.Expected(kRuns));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1) << "no temporary file is left";

    Verdict verdict{.kind = VerdictKind::kWhole, .file_bytes = 5096, .bad = {}, .detail = "rebuilt from 2 pieces"};
    // With any unreadable byte the whole verdict becomes damaged, and the count is appended to the
    // existing detail after a semicolon.
    NoteUnreadable(verdict, written.unreadable);
    EXPECT_EQ(verdict.kind, c.unreadable == 0 ? VerdictKind::kWhole : VerdictKind::kDamaged);
    if (c.unreadable > 0) {
      EXPECT_EQ(verdict.detail, "rebuilt from 2 pieces; " + std::to_string(c.unreadable) + " bytes could not be read");
    }
  }
}

TEST(RebuiltFile, AMediumThatGoesLeavesTheCarvedFileAsItWas) {
  test::TempDir dir;
  Medium medium;
  // The plan makes the medium go after one read, so the write is expected to stop with
  // kMediumFailed before the carved file is touched.
  medium.plan->gone_after_reads = 1;
  const std::filesystem::path path = dir / "f0001.mp4";
  test::WriteFile(path, "as carved");
  EXPECT_EQ(WriteRebuiltFile(medium.source, kRuns, path).end, RebuiltWrite::kMediumFailed);
  EXPECT_EQ(test::ReadFile(path), "as carved");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1) << "no temporary file is left";
}

TEST(RebuiltFile, AFullDestinationLeavesTheCarvedFileAsItWas) {
  test::SmallTmpfs small(64 << 10);
  // Unavailable() gives a reason when the 64 KiB filesystem cannot be had, and the test is skipped
  // with it.
  if (!small.Unavailable().empty()) GTEST_SKIP() << small.Unavailable();
  const std::filesystem::path path = small.Path() / "f0001.mp4";
  test::WriteFile(path, "as carved");
  // Runs that take more than the destination holds.
  const auto big = std::make_shared<const std::vector<std::byte>>(test::PatternBytes(1 << 20));
  test::FaultySource source(big, std::make_shared<test::FaultPlan>());
  // One run of 1 MiB is sixteen times the 64 KiB the destination holds.
  const std::vector<MediumRun> runs = {{.offset = 0, .length = 1 << 20}};
  EXPECT_EQ(WriteRebuiltFile(source, runs, path).end, RebuiltWrite::kDestinationFailed);
  EXPECT_EQ(test::ReadFile(path), "as carved");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(small.Path()), {}), 1) << "no temporary file is left";
}

}  // namespace
}  // namespace pellora
