// FAT chains and the rules that place a file's clusters, live and deleted, on byte-built volumes.

#include "exfat/extents.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "exfat/file_content.hpp"
#include "support/exfat_image.hpp"

namespace pellora {
namespace {

using test::ExfatVolumeBuilder;

// Checks FollowFatChain and ResolveExtents on volumes built byte by byte, then how CopyExfatFile
// treats valid and overlong lengths. Each case writes FAT links and bitmap allocations into a
// fresh builder and opens it through ExfatDisk. It then compares the runs, the reason a chain or
// placement ended, and the count of reused clusters with the table. Runs are pairs of a first
// cluster and a count, so consecutive clusters 10 and 11 merge into {10, 2}. The builder's heap
// ends at cluster 66, which is why first clusters 66 and 70 lie past it and a long file from 60
// gets 6 clusters.
struct ChainCase {
  const char* what;
  std::function<void(ExfatVolumeBuilder&)> fat;
  std::uint32_t first;
  std::uint64_t max;
  std::vector<ExfatRun> runs;
  ChainEnd end;
};

TEST(FollowFatChain, EndsWhereTheFatGoesWrong) {
  const ChainCase cases[] = {
      {"to the end mark",
       [](ExfatVolumeBuilder& b) {
         // 10 → 11 → 20 → end mark: 10 and 11 merge into one run, and 20 starts a second.
         b.Fat(10, 11);
         b.Fat(11, 20);
         b.Fat(20, 0xFFFFFFFF);
       },
       10,
       100,
       {{10, 2}, {20, 1}},
       ChainEnd::kEndOfChain},
      {"cut at what is asked for", [](ExfatVolumeBuilder& b) { b.Fat(10, 11); }, 10, 1, {{10, 1}}, ChainEnd::kLimit},
      {"a loop",
       [](ExfatVolumeBuilder& b) {
         // 10 → 11 → 10: the chain stops when 10 comes round again, keeping each cluster once,
         // {10, 2}.
         b.Fat(10, 11);
         b.Fat(11, 10);
       },
       10,
       100,
       {{10, 2}},
       ChainEnd::kLoop},
      {"a link past the heap", [](ExfatVolumeBuilder& b) { b.Fat(10, 66); }, 10, 100, {{10, 1}}, ChainEnd::kOutOfHeap},
      {"a link of 1", [](ExfatVolumeBuilder& b) { b.Fat(10, 1); }, 10, 100, {{10, 1}}, ChainEnd::kOutOfHeap},
      {"a cleared entry", [](ExfatVolumeBuilder& b) { b.Fat(10, 0); }, 10, 100, {{10, 1}}, ChainEnd::kFree},
      {"a bad cluster", [](ExfatVolumeBuilder& b) { b.Fat(10, 0xFFFFFFF7); }, 10, 100, {{10, 1}}, ChainEnd::kBad},
      {"a first cluster past the heap", {}, 70, 100, {}, ChainEnd::kOutOfHeap},
      {"a first cluster of 1", {}, 1, 100, {}, ChainEnd::kOutOfHeap},
  };
  // Cases without a FAT lambda leave the builder's FAT untouched. A first cluster of 1 or 70 is
  // rejected before any link is read, so it yields no run at all.
  for (const ChainCase& c : cases) {
    ExfatVolumeBuilder b;
    if (c.fat) c.fat(b);
    test::ExfatDisk disk(b.Bytes());
    const auto volume = disk.Volume();
    ASSERT_TRUE(volume);
    FatReader fat(*volume);
    // Max caps the clusters followed. At 100 it exceeds every chain here, so only the max-1 case
    // ends with kLimit.
    const ExfatChain chain = FollowFatChain(fat, *volume, c.first, c.max);
    EXPECT_EQ(chain.runs, c.runs) << c.what;
    EXPECT_EQ(chain.end, c.end) << c.what;
    // Clusters must equal the total of the runs, for example 3 for {10, 2}, {20, 1}.
    EXPECT_EQ(chain.clusters, RunClusters(c.runs)) << c.what;
  }
}

// One placement case: the set's deleted flag, secondary flags, first cluster and byte length, a
// setup writing FAT links and bitmap bits, and the expected rule, runs and reused-cluster count.
struct ExtentCase {
  const char* what;
  bool deleted;
  std::uint8_t flags;
  std::uint32_t first;
  std::uint64_t length;
  std::function<void(ExfatVolumeBuilder&)> setup;
  ExtentRule rule;
  std::vector<ExfatRun> runs;
  std::uint64_t reused = 0;
};

TEST(ResolveExtents, LiveAndDeletedRules) {
  // Lengths are in bytes and round up to whole clusters: 3 × 4096 − 1 still needs 3.
  constexpr std::uint64_t kCluster = 4096;
  // Links with gaps at 11 and 13, so each cluster of the chain is a run of its own.
  const auto chain_10_12_14 = [](ExfatVolumeBuilder& b) {
    b.Fat(10, 12);
    b.Fat(12, 14);
    b.Fat(14, 0xFFFFFFFF);
  };
  const ExtentCase cases[] = {
      {"live, NoFatChain", false, 0x03, 10, 3 * kCluster - 1, {}, ExtentRule::kContiguous, {{10, 3}}},
      {"live, its FAT chain cut at the length",
       false,
       0x01,
       10,
       2 * kCluster,
       chain_10_12_14,
       ExtentRule::kFatChain,
       {{10, 1}, {12, 1}}},
      {"deleted, NoFatChain", true, 0x03, 10, 2 * kCluster, {}, ExtentRule::kContiguous, {{10, 2}}},
      {"deleted, its chain still whole",
       true,
       0x01,
       10,
       3 * kCluster,
       chain_10_12_14,
       ExtentRule::kFatChain,
       {{10, 1}, {12, 1}, {14, 1}}},
      {"deleted, a chain longer than the length is no chain of it",
       true,
       0x01,
       10,
       2 * kCluster,
       [&](ExfatVolumeBuilder& b) {
         // The chain holds 3 clusters but the length needs 2, so it is not taken as this file's.
         // Free clusters from 10 are used instead, passing over the allocated 11: {10, 1}, {12,
         // 1}.
         chain_10_12_14(b);
         b.Allocate(11);
       },
       ExtentRule::kFreeClusters,
       {{10, 1}, {12, 1}}},
      {"deleted, chain cleared: free clusters, passing over those in use",
       true,
       0x01,
       10,
       3 * kCluster,
       [](ExfatVolumeBuilder& b) {
         // No FAT links are written. With 11 and 13 in use, the three free clusters from 10 are
         // 10, 12 and 14.
         b.Allocate(11);
         b.Allocate(13);
       },
       ExtentRule::kFreeClusters,
       {{10, 1}, {12, 1}, {14, 1}}},
      {"deleted, the chain's clusters in use again",
       true,
       0x01,
       10,
       3 * kCluster,
       [&](ExfatVolumeBuilder& b) {
         // The chain is whole, but 12 is allocated again, so the chain is given up. The free
         // clusters from 10 are then 10, 11 and 13.
         chain_10_12_14(b);
         b.Allocate(12);
       },
       ExtentRule::kFreeClusters,
       {{10, 2}, {13, 1}}},
      {"deleted, first cluster in use again: the contiguous guess",
       true,
       0x01,
       10,
       2 * kCluster,
       [](ExfatVolumeBuilder& b) { b.Allocate(10); },
       ExtentRule::kContiguous,
       {{10, 2}},
       1},
      {"no length", false, 0x03, 10, 0, {}, ExtentRule::kNoData, {}},
      {"no allocation possible", false, 0x00, 10, 100, {}, ExtentRule::kNoData, {}},
      {"first cluster 0", false, 0x03, 0, 100, {}, ExtentRule::kUnplaced, {}},
      {"first cluster 1", true, 0x01, 1, 100, {}, ExtentRule::kUnplaced, {}},
      {"first cluster past the heap", false, 0x03, 66, 100, {}, ExtentRule::kUnplaced, {}},
      {"a length past the volume", false, 0x03, 60, 1ull << 40, {}, ExtentRule::kContiguous, {{60, 6}}},
  };
  // Each set is built by hand with only its deleted flag, flags, first cluster and length set, not
  // parsed from an image.
  for (const ExtentCase& c : cases) {
    ExfatVolumeBuilder b;
    if (c.setup) c.setup(b);
    test::ExfatDisk disk(b.Bytes());
    const ExfatFileSystem fs = disk.FileSystem();
    // Every case here has a bitmap to consult. The next test covers a volume without one.
    ASSERT_TRUE(fs.BitmapRead());
    ExfatEntrySet set;
    set.deleted = c.deleted;
    set.secondary_flags = c.flags;
    set.first_cluster = c.first;
    set.data_length = c.length;
    FatReader fat(fs.volume);
    const ExfatExtents e = ResolveExtents(fs.volume, fat, fs.bitmap, set);
    EXPECT_EQ(e.rule, c.rule) << c.what;
    EXPECT_EQ(e.runs, c.runs) << c.what;
    // Reused_clusters counts clusters placed though the bitmap marks them in use. The contiguous
    // guess over 10 and 11 with 10 allocated gives 1.
    EXPECT_EQ(e.reused_clusters, c.reused) << c.what;
    // Complete is expected false for unplaced sets and for the 2^40-byte length. That case gets
    // only clusters 60 to 65 before the heap ends at 66.
    EXPECT_EQ(e.Complete(), c.length < (1ull << 40) && c.rule != ExtentRule::kUnplaced) << c.what;
  }
}

TEST(ResolveExtents, WithoutABitmapADeletedFileTakesItsChainOrContiguousClusters) {
  ExfatVolumeBuilder b;
  b.Put(b.ClusterOffset(ExfatVolumeBuilder::kRootCluster) + 32, 0x01, 1);  // the bitmap entry is gone
  // Chain 10 → 12 → end holds two clusters, matching the 8192-byte length, so it is taken even
  // without a bitmap.
  b.Fat(10, 12);
  b.Fat(12, 0xFFFFFFFF);
  test::ExfatDisk disk(b.Bytes());
  const ExfatFileSystem fs = disk.FileSystem();
  EXPECT_FALSE(fs.BitmapRead());
  FatReader fat(fs.volume);
  ExfatEntrySet set;
  set.deleted = true;
  set.secondary_flags = 0x01;
  set.first_cluster = 10;
  set.data_length = 8192;
  EXPECT_EQ(ResolveExtents(fs.volume, fat, fs.bitmap, set).runs, (std::vector<ExfatRun>{{10, 1}, {12, 1}}));
  // Cluster 20 has no chain, so placement falls back to 20 and 21 in a row.
  set.first_cluster = 20;
  const ExfatExtents guess = ResolveExtents(fs.volume, fat, fs.bitmap, set);
  EXPECT_EQ(guess.rule, ExtentRule::kContiguous);
  EXPECT_EQ(guess.runs, (std::vector<ExfatRun>{{20, 2}}));
  EXPECT_EQ(guess.reused_clusters, 0u);  // nothing known to be in use
}

TEST(CopyExfatFile, ZerosPastTheValidLengthAndNothingPastTheClusters) {
  ExfatVolumeBuilder b;
  b.Fill(10, 1);
  b.Fill(11, 2);
  test::ExfatDisk disk(b.Bytes());
  const auto volume = disk.Volume();
  ASSERT_TRUE(volume);
  ExfatEntry entry;
  // Two clusters hold 8192 bytes, but the copy gives data_length, 6000 bytes. The first 4100 come
  // from the clusters and the remaining 1900 are zeros, whatever the clusters hold past
  // valid_data_length.
  entry.extents.runs = {{10, 2}};
  entry.extents.needed = 2;
  entry.set.data_length = 6000;
  entry.set.valid_data_length = 4100;
  const auto bytes = test::ExfatFileBytes(*volume, entry);
  ASSERT_TRUE(bytes);
  ASSERT_EQ(bytes->size(), 6000u);
  const std::string expected_start(reinterpret_cast<const char*>(b.Bytes().data() + b.ClusterOffset(10)), 4100);
  EXPECT_EQ(bytes->substr(0, 4100), expected_start);
  EXPECT_EQ(bytes->substr(4100), std::string(1900, '\0'));

  // A length past the clusters held: what they hold, then the copy fails rather than invent bytes.
  entry.set.data_length = entry.set.valid_data_length = 1ull << 40;
  // Counts what the callback receives: both clusters, 8192 bytes, before the copy reports
  // kReadFailed.
  std::uint64_t handed = 0;
  EXPECT_EQ(CopyExfatFile(*volume, entry,
                          [&](std::span<const std::byte> part) {
                            handed += part.size();
                            return true;
                          }),
            CopyEnd::kReadFailed);
  EXPECT_EQ(handed, 2 * 4096u);
}

}  // namespace
}  // namespace pellora
