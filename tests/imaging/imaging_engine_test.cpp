#include "imaging/imaging_engine.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "imaging/map_file.hpp"
#include "support/faulty_source.hpp"
#include "support/temp_dir.hpp"

namespace pellora {
namespace {

using test::FaultPlan;
using test::FaultySource;
using test::PatternBytes;
using test::TempDir;

constexpr std::uint64_t kSectors = 4096;  // 2 MiB

class ImagingTest : public ::testing::Test {
 protected:
  ImagingTest() : bytes_(std::make_shared<std::vector<std::byte>>(PatternBytes(kSectors * 512))) {}

  ImagingJob Job() {
    ImagingJob job;
    job.drive.path = "\\\\.\\PhysicalDrive1";
    job.drive.open = [bytes = bytes_, plan = plan_](int*) -> std::unique_ptr<Source> {
      ++plan->opens;
      return std::make_unique<FaultySource>(bytes, plan);
    };
    job.image = dir_ / "card.img";
    job.map = dir_ / "card.img.map";
    // Small reads and skips, so that a 2 MiB drive meets every pass.
    job.options.first_read_bytes = 128 * 1024;
    job.options.second_read_bytes = 16 * 1024;
    job.options.first_skip_bytes = 8 * 1024;
    return job;
  }

  std::vector<std::byte> Image() {
    const std::string text = test::ReadFile(dir_ / "card.img");
    std::vector<std::byte> image(text.size());
    std::memcpy(image.data(), text.data(), text.size());
    return image;
  }

  // The sectors the map marks with this status.
  std::vector<std::uint64_t> SectorsMarked(BlockStatus status) {
    const MapFileRead read = ReadMapFile(dir_ / "card.img.map");
    EXPECT_TRUE(read.map) << read.error;
    std::vector<std::uint64_t> sectors;
    if (!read.map) return sectors;
    for (const MapBlock& block : read.map->Blocks())
      if (block.status == status)
        for (std::uint64_t s = block.pos / 512; s < block.End() / 512; ++s) sectors.push_back(s);
    return sectors;
  }

  // Every sector outside the bad ones is the drive's, every bad one zeros.
  void ExpectImageOfDrive() {
    const std::vector<std::byte> image = Image();
    ASSERT_EQ(image.size(), bytes_->size());
    for (std::uint64_t s = 0; s < kSectors; ++s) {
      const bool bad = std::any_of(plan_->bad_sectors.begin(), plan_->bad_sectors.end(),
                                   [&](const auto& r) { return s >= r.first && s < r.second; });
      const std::byte* got = image.data() + s * 512;
      if (bad) {
        EXPECT_TRUE(std::all_of(got, got + 512, [](std::byte b) { return b == std::byte{0}; })) << "sector " << s;
      } else {
        ASSERT_EQ(std::memcmp(got, bytes_->data() + s * 512, 512), 0) << "sector " << s;
      }
    }
  }

  std::vector<std::uint64_t> Injected() {
    std::vector<std::uint64_t> sectors;
    for (const auto& [first, end] : plan_->bad_sectors)
      for (std::uint64_t s = first; s < end; ++s) sectors.push_back(s);
    return sectors;
  }

  TempDir dir_;
  std::shared_ptr<std::vector<std::byte>> bytes_;
  std::shared_ptr<FaultPlan> plan_ = std::make_shared<FaultPlan>();
};

TEST_F(ImagingTest, AHealthyDriveIsCopiedWhole) {
  const ImagingResult result = RunImaging(Job(), {});
  EXPECT_EQ(result.end, ImagingEnd::kFinished) << result.message;
  EXPECT_EQ(result.progress.rescued, kSectors * 512);
  EXPECT_EQ(result.progress.read_errors, 0u);
  EXPECT_EQ(Image(), *bytes_);
  const MapFileRead read = ReadMapFile(dir_ / "card.img.map");
  ASSERT_TRUE(read.map);
  EXPECT_EQ(read.map->phase, MapPhase::kFinished);
  EXPECT_EQ(read.map->BlockCount(), 1u);
}

TEST_F(ImagingTest, EveryReadableSectorIsRescuedAndExactlyTheBadOnesAreMarked) {
  // A single sector, a run across a read boundary, a run at the very start and one at the end.
  plan_->bad_sectors = {{0, 1}, {300, 301}, {1020, 1090}, {2500, 2533}, {4090, 4096}};
  std::vector<ImagingProgress> reports;
  ImagingJob job = Job();
  job.options.retries = 2;
  const ImagingResult result = RunImaging(job, [&](const ImagingProgress& p) { reports.push_back(p); });
  EXPECT_EQ(result.end, ImagingEnd::kFinished) << result.message;
  ExpectImageOfDrive();
  EXPECT_EQ(SectorsMarked(BlockStatus::kBadSector), Injected());
  EXPECT_EQ(result.progress.unreadable, Injected().size() * 512);
  EXPECT_EQ(result.progress.rescued + result.progress.unreadable, kSectors * 512);
  EXPECT_GT(result.progress.read_errors, 0u);
  // The passes follow each other, and the reports carry the map's picture for the bar.
  std::vector<MapPhase> phases;
  for (const ImagingProgress& p : reports) {
    ASSERT_TRUE(p.picture);
    if (phases.empty() || phases.back() != p.phase) phases.push_back(p.phase);
  }
  const std::vector<MapPhase> expected = {MapPhase::kCopying, MapPhase::kTrimming, MapPhase::kScraping,
                                          MapPhase::kRetrying, MapPhase::kFinished};
  EXPECT_EQ(phases, expected);
}

TEST_F(ImagingTest, AStoppedRunGoesOnFromItsMapToTheSameImageAndMap) {
  plan_->bad_sectors = {{100, 140}, {2000, 2001}};
  // Stop once a few reads have been answered, then again in a later pass, then let it finish.
  for (const std::size_t stop_after : {5u, 40u}) {
    std::stop_source stop;
    plan_->reads = 0;
    plan_->on_read = [&, stop_after](std::uint64_t) {
      if (plan_->reads >= stop_after) stop.request_stop();
    };
    const ImagingResult stopped = RunImaging(Job(), {}, stop.get_token());
    EXPECT_EQ(stopped.end, ImagingEnd::kStopped) << stopped.message;
    // What the map says is finished is in the image already.
    const MapFileRead read = ReadMapFile(dir_ / "card.img.map");
    ASSERT_TRUE(read.map);
    const std::vector<std::byte> image = Image();
    for (const MapBlock& block : read.map->Blocks()) {
      if (block.status == BlockStatus::kFinished) {
        EXPECT_EQ(std::memcmp(image.data() + block.pos, bytes_->data() + block.pos, block.size), 0);
      }
    }
  }
  plan_->on_read = nullptr;
  const ImagingResult result = RunImaging(Job(), {});
  EXPECT_EQ(result.end, ImagingEnd::kFinished) << result.message;
  ExpectImageOfDrive();
  EXPECT_EQ(SectorsMarked(BlockStatus::kBadSector), Injected());
}

// A sector that never answers: its read is given up, its area marked as after a failed read and
// saved at once, and the run goes on. A run stopped right after it, started again, does not read
// that area again in its copying passes: only trimming meets the sector once more.
TEST_F(ImagingTest, AReadThatHangsIsMarkedAndARestartGoesOnPastIt) {
  plan_->hanging_sectors = {{1500, 1501}};
  ImagingJob job = Job();
  // Long enough that a good read on a busy machine is never taken for a hang.
  job.options.read_timeout = std::chrono::seconds(1);
  std::stop_source stop;
  const ImagingResult first = RunImaging(
      job,
      [&](const ImagingProgress& p) {
        if (p.timeouts > 0) stop.request_stop();
      },
      stop.get_token());
  EXPECT_EQ(first.end, ImagingEnd::kStopped) << first.message;
  EXPECT_EQ(first.progress.timeouts, 1u);
  const MapFileRead read = ReadMapFile(dir_ / "card.img.map");
  ASSERT_TRUE(read.map);
  EXPECT_EQ(read.map->StatusAt(1500 * 512), BlockStatus::kNonTrimmed);

  const auto started = std::chrono::steady_clock::now();
  const ImagingResult resumed = RunImaging(job, {});
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));  // it did not wait for the read
  EXPECT_EQ(resumed.end, ImagingEnd::kFinished) << resumed.message;
  EXPECT_EQ(resumed.progress.timeouts, 1u);  // the sector itself, when its area was trimmed
  EXPECT_EQ(SectorsMarked(BlockStatus::kBadSector), std::vector<std::uint64_t>{1500});
  plan_->released->store(true);
  std::vector<std::byte> expected = *bytes_;
  std::fill_n(expected.begin() + 1500 * 512, 512, std::byte{0});
  EXPECT_EQ(Image(), expected);
}

// Stop while a read hangs: the run ends without waiting for the read (it stays with its thread),
// with the map as it stood after the last answered read.
TEST_F(ImagingTest, AStopDoesNotWaitForAHangingRead) {
  plan_->hanging_sectors = {{1500, 1501}};
  ImagingJob job = Job();
  job.options.read_timeout = std::chrono::hours(1);
  std::stop_source stop;
  std::jthread stopper([&] {
    while (plan_->reads.load() < 5) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the read of sector 1500 hangs now
    stop.request_stop();
  });
  const ImagingResult result = RunImaging(job, {}, stop.get_token());
  EXPECT_EQ(result.end, ImagingEnd::kStopped) << result.message;
  EXPECT_EQ(result.progress.rescued, 1280u * 512);
  plan_->released->store(true);
}

// A drive that answers nothing any more ends the run as hanging, with a true map; put back, the
// same map goes on to the end.
TEST_F(ImagingTest, ADriveThatAnswersNothingEndsTheRunAndTheSameMapGoesOn) {
  plan_->hanging_sectors = {{1300, kSectors}};
  ImagingJob job = Job();
  job.options.read_timeout = std::chrono::seconds(1);
  const ImagingResult result = RunImaging(job, {});
  EXPECT_EQ(result.end, ImagingEnd::kHung);
  EXPECT_NE(result.message.find("no longer answers"), std::string::npos) << result.message;
  const MapFileRead read = ReadMapFile(dir_ / "card.img.map");
  ASSERT_TRUE(read.map);
  EXPECT_EQ(read.map->Bytes(BlockStatus::kFinished), 1280u * 512);  // the reads of 128 KiB before sector 1300
  plan_->released->store(true);
  const ImagingResult resumed = RunImaging(Job(), {});
  EXPECT_EQ(resumed.end, ImagingEnd::kFinished) << resumed.message;
  EXPECT_EQ(Image(), *bytes_);
}

TEST_F(ImagingTest, APulledCardEndsTheRunWithATrueMap) {
  plan_->gone_after_reads = 6;
  const ImagingResult result = RunImaging(Job(), {});
  EXPECT_EQ(result.end, ImagingEnd::kDriveGone) << result.message;
  EXPECT_EQ(SectorsMarked(BlockStatus::kFinished).size(), 6u * 256);  // six reads of 128 KiB
  EXPECT_TRUE(SectorsMarked(BlockStatus::kBadSector).empty());
}

TEST_F(ImagingTest, AFullDestinationStopsWithAMapThatClaimsNothingUnwritten) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "/dev/full is missing";
  ImagingJob job = Job();
  job.image = "/dev/full";
  const ImagingResult result = RunImaging(job, {});
  EXPECT_EQ(result.end, ImagingEnd::kDestinationFull) << result.message;
  EXPECT_NE(result.message.find("The destination is full"), std::string::npos);
  EXPECT_TRUE(SectorsMarked(BlockStatus::kFinished).empty());
}

// The end of a run never says the map is saved when it could not be: a full destination for the
// image, then a map that cannot be replaced either.
TEST_F(ImagingTest, AMapThatCannotBeSavedIsSaidSo) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "/dev/full is missing";
  ImagingJob job = Job();
  job.image = "/dev/full";
  bool blocked = false;
  const ImagingResult result = RunImaging(job, [&](const ImagingProgress&) {
    // After the first map is saved: its next replacement has nowhere to go.
    if (!blocked) blocked = std::filesystem::create_directory(dir_ / "card.img.map.tmp");
  });
  ASSERT_TRUE(blocked);
  EXPECT_EQ(result.end, ImagingEnd::kDestinationFull) << result.message;
  EXPECT_NE(result.message.find("could not be saved"), std::string::npos) << result.message;
  EXPECT_EQ(result.message.find("The map is saved"), std::string::npos) << result.message;

  // No first map at all: nothing is read, no image is made, and the end does not speak of a map
  // on the disk that is not there.
  ImagingJob mapless = Job();
  mapless.image = dir_ / "mapless.img";
  mapless.map = dir_ / "no such folder" / "mapless.img.map";
  const ImagingResult refused = RunImaging(mapless, {});
  EXPECT_EQ(refused.end, ImagingEnd::kWriteFailed) << refused.message;
  EXPECT_NE(refused.message.find("nothing was read"), std::string::npos) << refused.message;
  EXPECT_EQ(refused.message.find("the map file on the disk"), std::string::npos) << refused.message;
  EXPECT_EQ(refused.progress.rescued, 0u);
  EXPECT_FALSE(std::filesystem::exists(mapless.image));
}

// However fragmented the map, a report costs a copy of a picture of fixed size.
TEST_F(ImagingTest, ReportsCarryAPictureOfFixedSizeWhateverTheMap) {
  for (std::uint64_t s = 0; s < kSectors; s += 2) plan_->bad_sectors.push_back({s, s + 1});
  std::size_t cells = 0;
  const ImagingResult result = RunImaging(Job(), [&](const ImagingProgress& p) {
    if (p.picture) cells = p.picture->Cells();
  });
  EXPECT_EQ(result.end, ImagingEnd::kFinished) << result.message;
  EXPECT_EQ(cells, 2048u);
  EXPECT_EQ(result.progress.unreadable, kSectors / 2 * 512);
  const std::vector<BlockStatus> bar = result.progress.picture->Bar(16);
  EXPECT_EQ(bar, std::vector<BlockStatus>(16, BlockStatus::kBadSector));
}

TEST_F(ImagingTest, RefusesWhatWouldLoseDataOrMisreadAMap) {
  struct Case {
    const char* name;
    std::function<void(ImagingJob&)> prepare;
    const char* says;
  };
  const Case cases[] = {
      {"image and map are one file", [](ImagingJob& j) { j.map = j.image; }, "another file than the image"},
      {"an image without its map", [&](ImagingJob& j) { test::WriteFile(j.image, "precious"); },
       "no map tells what it holds"},
      {"a damaged map", [](ImagingJob& j) { test::WriteFile(j.map, "0 ?\n0 512 +\n4096 512 -\n"); }, "damaged"},
      {"the map of a larger drive", [](ImagingJob& j) { test::WriteFile(j.map, "0 ?\n0 0x10000000 ?\n"); },
       "map of another drive"},
      {"a map whose image is gone", [](ImagingJob& j) { test::WriteFile(j.map, "0 ?\n0 512 +\n512 0x1FFE00 ?\n"); },
       "that file is missing"},
      {"the image is the drive itself",
       [](ImagingJob& j) {
         test::WriteFile(j.image, "");
         j.drive.file = j.image;
       },
       "is the drive being imaged"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(dir_.Path());
    std::filesystem::create_directories(dir_.Path());
    ImagingJob job = Job();
    c.prepare(job);
    const std::string before = std::filesystem::exists(job.image) ? test::ReadFile(job.image) : "";
    const ImagingResult result = RunImaging(job, {});
    EXPECT_EQ(result.end, ImagingEnd::kRefused) << c.name;
    EXPECT_NE(result.message.find(c.says), std::string::npos) << c.name << ": " << result.message;
    if (std::filesystem::exists(job.image)) {
      EXPECT_EQ(test::ReadFile(job.image), before) << c.name;
    }
  }
}

TEST(ImagingMapPath, SitsBesideTheImage) { EXPECT_EQ(DefaultMapPath("/out/card.img"), "/out/card.img.map"); }

}  // namespace
}  // namespace pellora
