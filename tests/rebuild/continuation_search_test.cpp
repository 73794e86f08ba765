#include "rebuild/continuation_search.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "storage/source.hpp"

namespace pellora {
namespace {

constexpr std::uint32_t kCluster = 4096;
constexpr std::uint64_t kSilentMark = 0x5151515151515151ull;

// A medium of clusters, each opened by an 8-byte tag: a file's cluster number (file 1), a mark of
// "nothing to check here", or junk.
class ToyMedium {
 public:
  explicit ToyMedium(std::uint64_t clusters) : bytes_(std::make_shared<std::vector<std::byte>>(clusters * kCluster)) {
    for (std::uint64_t c = 0; c < clusters; ++c) Tag(c, 0xDEAD0000 + c);  // junk
  }
  void Tag(std::uint64_t cluster, std::uint64_t tag) {
    for (int i = 0; i < 8; ++i) (*bytes_)[cluster * kCluster + i] = std::byte(tag >> (56 - 8 * i));
  }
  // Cluster k of the file at this cluster of the medium.
  void File(std::uint64_t cluster, std::uint64_t k) { Tag(cluster, (1ull << 32) | k); }
  void FileRun(std::uint64_t cluster, std::uint64_t first_k, std::uint64_t count) {
    for (std::uint64_t i = 0; i < count; ++i) File(cluster + i, first_k + i);
  }
  void Silent(std::uint64_t cluster) { Tag(cluster, kSilentMark); }
  // Cluster k of the file, but with only half the evidence a fit needs (a small cluster with one
  // sample boundary in it).
  void Weak(std::uint64_t cluster, std::uint64_t k) { Tag(cluster, (2ull << 32) | k); }
  void WeakRun(std::uint64_t cluster, std::uint64_t first_k, std::uint64_t count) {
    for (std::uint64_t i = 0; i < count; ++i) Weak(cluster + i, first_k + i);
  }
  std::uint64_t Clusters() const { return bytes_->size() / kCluster; }
  std::shared_ptr<const std::vector<std::byte>> Bytes() const { return bytes_; }

 private:
  std::shared_ptr<std::vector<std::byte>> bytes_;
};

// Fits where the tag names the cluster of the file asked for; silent on the mark, and silent with
// half a fit's evidence on a weak tag of that cluster; else breaks.
class ToyChecker final : public ContinuationChecker {
 public:
  void Prepare(std::uint64_t file_cluster, PlacedBytes& placed) override {
    file_cluster_ = file_cluster;
    // What lies before is readable through the placement (the first cluster is always there).
    EXPECT_EQ(placed.Bytes(0, 8).size(), 8u);
  }
  ClusterJudgement Test(CandidateCluster& candidate) override {
    const std::span<const std::byte> tag = candidate.Bytes(0, 8);
    if (tag.size() != 8) return {ClusterFit::kBreaks};
    std::uint64_t value = 0;
    for (const std::byte b : tag) value = (value << 8) | std::to_integer<std::uint64_t>(b);
    if (value == kSilentMark) return {ClusterFit::kSilent};
    if (value == ((2ull << 32) | file_cluster_)) return {ClusterFit::kSilent, kFitBits / 2};
    return {value == ((1ull << 32) | file_cluster_) ? ClusterFit::kFits : ClusterFit::kBreaks};
  }

 private:
  std::uint64_t file_cluster_ = 0;
};

ClusterGeometry Geometry() {
  ClusterGeometry geometry;
  geometry.cluster_bytes = kCluster;
  geometry.count = 400;
  return geometry;
}

struct Scene {
  ToyMedium medium{400};
  std::vector<bool> live = std::vector<bool>(400, false);
  std::vector<FileStart> starts;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> taken;
  ContinuationRequest request;

  ClusterIndex index;

  ContinuationResult Run() {
    index = ClusterIndex(Geometry(), live, starts, {});
    for (const auto& [first, count] : taken) index.Take(first, count);
    MemorySource source(medium.Bytes());
    MediumBytes bytes(source);
    ToyChecker checker;
    return FindContinuation(index, bytes, checker, request);
  }
};

std::vector<ClusterRun> Runs(std::initializer_list<ClusterRun> runs) { return runs; }

ContinuationRequest Request(std::uint64_t first_cluster, std::uint64_t length) {
  ContinuationRequest request;
  request.first_cluster = first_cluster;
  request.length = length;
  return request;
}

// A medium laid out, and the runs the walk must find on it.
struct LayoutCase {
  const char* what;
  std::function<void(Scene&)> lay_out;
  std::vector<ClusterRun> runs;
};

TEST(ContinuationSearch, FindsEachClusterWhereTheFileGoesOn) {
  const LayoutCase cases[] = {
      {"one piece", [](Scene& s) { s.medium.FileRun(10, 0, 10); }, Runs({{10, 10}})},
      {"another file's cluster in between",
       [](Scene& s) {
         s.medium.FileRun(10, 0, 5);
         s.medium.FileRun(16, 5, 5);
       },
       Runs({{10, 5}, {16, 5}})},
      {"the rest lies before (a hole a deleted file left)",
       [](Scene& s) {
         s.medium.FileRun(50, 0, 5);
         s.medium.FileRun(20, 5, 5);
       },
       Runs({{50, 5}, {20, 5}})},
      {"the rest lies far away",
       [](Scene& s) {
         s.request.budget.nearby = 20;
         s.medium.FileRun(10, 0, 3);
         s.medium.FileRun(300, 3, 7);
       },
       Runs({{10, 3}, {300, 7}})},
      {"a cluster a rebuilt file took is passed over, silent as it looks",
       [](Scene& s) {
         s.medium.FileRun(10, 0, 5);
         s.medium.Silent(15);
         s.taken.push_back({15, 1});
         s.medium.FileRun(16, 5, 5);
       },
       Runs({{10, 5}, {16, 5}})},
      {"a live file's cluster is never placed, even one that fits",
       [](Scene& s) {
         s.medium.FileRun(10, 0, 5);
         s.medium.File(15, 5);
         s.live[15] = true;
         s.medium.FileRun(16, 5, 5);
       },
       Runs({{10, 5}, {16, 5}})},
      {"silent clusters closed by checked ones on one run stay",
       [](Scene& s) {
         s.medium.FileRun(10, 0, 10);
         s.medium.Silent(13);
         s.medium.Silent(14);
       },
       Runs({{10, 10}})},
      {"a silent cluster past another file's start is not taken for the one before the cluster found",
       [](Scene& s) {
         s.medium.FileRun(10, 0, 3);
         s.medium.Silent(13);  // another file starts here: its first cluster says nothing to us
         s.starts.push_back({13 * kCluster, 1});
         s.medium.Silent(14);  // and goes on here
         s.medium.Silent(30);  // the file's cluster 3
         s.medium.FileRun(31, 4, 6);
       },
       Runs({{10, 3}, {30, 7}})},
      {"the rest begins with a silent cluster: the run from it must lead to one that fits",
       [](Scene& s) {
         s.medium.FileRun(10, 0, 3);
         s.medium.Silent(100);  // silent, but what follows it is not the file
         s.medium.Silent(200);  // the file's cluster 3
         s.medium.Silent(201);
         s.medium.FileRun(202, 5, 5);
       },
       Runs({{10, 3}, {200, 7}})},
      {"a weak signature inside the file does not cut it",
       [](Scene& s) {
         s.medium.FileRun(10, 0, 10);
         s.starts.push_back({14 * kCluster, 1});
       },
       Runs({{10, 10}})},
  };
  for (const LayoutCase& c : cases) {
    Scene scene;
    scene.request.first_cluster = 0;
    c.lay_out(scene);
    const std::uint64_t first = c.runs.front().first;
    scene.request.first_cluster = first;
    std::uint64_t clusters = 0;
    for (const ClusterRun& run : c.runs) clusters += run.count;
    scene.request.length = clusters * kCluster - 100;  // the last cluster partly used
    const ContinuationResult result = scene.Run();
    EXPECT_EQ(result.Runs(), c.runs) << c.what;
    EXPECT_FALSE(result.budget_spent) << c.what;
  }
}

TEST(ContinuationSearch, WeakEvidenceAddsUpAlongOneRun) {
  const LayoutCase cases[] = {
      {"one piece of weak clusters",
       [](Scene& s) {
         s.medium.File(10, 0);
         s.medium.WeakRun(11, 1, 9);
       },
       Runs({{10, 10}})},
      {"a run found away holds once two weak clusters add up; one weak cluster alone does not",
       [](Scene& s) {
         s.medium.FileRun(10, 0, 3);
         s.medium.Weak(20, 3);  // weak for the place, but the cluster after it is junk
         s.medium.WeakRun(40, 3, 7);
       },
       Runs({{10, 3}, {40, 7}})},
      {"backing up: the run ended before the silent stretch placed after it",
       [](Scene& s) {
         s.medium.FileRun(10, 0, 3);
         s.medium.Silent(13);   // another file's silent cluster right after the run
         s.medium.Weak(14, 4);  // and one that passes for the file's next but one
         s.medium.WeakRun(60, 3, 7);
       },
       Runs({{10, 3}, {60, 7}})},
  };
  for (const LayoutCase& c : cases) {
    Scene scene;
    c.lay_out(scene);
    scene.request = Request(c.runs.front().first, 10 * kCluster);
    const ContinuationResult result = scene.Run();
    EXPECT_EQ(result.Runs(), c.runs) << c.what;
    // The cluster where the evidence reaches a fit counts as checked.
    EXPECT_NE(std::find(result.how.begin() + 1, result.how.end(), Placement::kChecked), result.how.end()) << c.what;
  }
}

TEST(ContinuationSearch, OnlyWhatChecksIsProven) {
  const ClusterGeometry geometry = Geometry();
  {
    // Silent clusters between checked ones on one run are proven.
    Scene scene;
    scene.medium.FileRun(10, 0, 10);
    scene.medium.Silent(13);
    scene.medium.Silent(14);
    scene.request = Request(10, 10 * kCluster);
    const ContinuationResult result = scene.Run();
    EXPECT_EQ(result.how[3], Placement::kSilent);
    EXPECT_EQ(UnprovenRanges(scene.index, result, 10 * kCluster), std::vector<ByteRange>{});
  }
  {
    // Nor does a step over a cluster another rebuilt file took break the run.
    Scene scene;
    scene.medium.FileRun(10, 0, 5);
    scene.medium.Silent(14);
    scene.taken.push_back({15, 1});
    scene.medium.FileRun(16, 5, 5);
    scene.request = Request(10, 10 * kCluster);
    const ContinuationResult result = scene.Run();
    EXPECT_EQ(result.how[4], Placement::kSilent);
    EXPECT_EQ(UnprovenRanges(scene.index, result, 10 * kCluster), std::vector<ByteRange>{});
  }
  {
    // A silent cluster that opens a run found away is, where the step is closed on both sides
    // (another file starts after the run before; the cluster before the new run breaks); a silent
    // end is not.
    Scene scene;
    scene.medium.FileRun(10, 0, 3);
    scene.medium.Silent(13);
    scene.starts.push_back({13 * kCluster, 1});
    scene.medium.Silent(14);
    scene.medium.Silent(30);
    scene.medium.FileRun(31, 4, 5);
    scene.medium.Silent(36);
    scene.request = Request(10, 10 * kCluster - 5);
    const ContinuationResult result = scene.Run();
    EXPECT_EQ(result.Runs(), Runs({{10, 3}, {30, 7}}));
    EXPECT_EQ(UnprovenRanges(scene.index, result, 10 * kCluster - 5),
              (std::vector<ByteRange>{{9 * kCluster, 10 * kCluster - 5}}));
    EXPECT_EQ(ByteRuns(geometry, result, 10 * kCluster - 5),
              (std::vector<MediumRun>{{10 * kCluster, 3 * kCluster}, {30 * kCluster, 7 * kCluster - 5}}));
  }
}

TEST(ContinuationSearch, AClusterThatFitsNowhereIsGuessedAndTheFileFoundAgainAfterIt) {
  // Cluster 3 of the file was written over; the rest follows on.
  Scene scene;
  scene.medium.FileRun(10, 0, 10);
  scene.medium.Tag(13, 0x1234);
  scene.request = Request(10, 10 * kCluster);
  const ContinuationResult result = scene.Run();
  EXPECT_EQ(result.Runs(), Runs({{10, 10}}));
  EXPECT_EQ(result.how[3], Placement::kGuessed);
  EXPECT_EQ(result.how[4], Placement::kChecked);
  EXPECT_EQ(result.tests, 397u);  // every other free cluster was weighed once
  EXPECT_EQ(UnprovenRanges(scene.index, result, 10 * kCluster), (std::vector<ByteRange>{{3 * kCluster, 4 * kCluster}}));
}

TEST(ContinuationSearch, TheBudgetBoundsTheSearch) {
  Scene scene;
  scene.medium.FileRun(10, 0, 3);
  scene.medium.FileRun(300, 3, 7);
  scene.request = Request(10, 10 * kCluster);
  scene.request.budget.nearby = 10;
  scene.request.budget.tests = 50;
  const ContinuationResult result = scene.Run();
  EXPECT_TRUE(result.budget_spent);
  EXPECT_EQ(result.tests, 50u);
  ASSERT_EQ(result.how.size(), 10u);
  for (std::size_t k = 3; k < 10; ++k) EXPECT_EQ(result.how[k], Placement::kGuessed) << k;
}

TEST(ContinuationSearch, FixedClustersArePlacedAsGivenAndNeverTwice) {
  Scene scene;
  scene.medium.FileRun(10, 0, 5);
  scene.medium.FileRun(100, 5, 3);
  scene.request = Request(10, 8 * kCluster);
  scene.request.fixed.push_back({.file_cluster = 5, .medium_cluster = 100, .count = 3});
  const ContinuationResult result = scene.Run();
  EXPECT_EQ(result.Runs(), Runs({{10, 5}, {100, 3}}));
  EXPECT_EQ(result.how[5], Placement::kGiven);
  EXPECT_EQ(result.how[7], Placement::kGiven);
}

TEST(ContinuationSearch, AStopEndsItWithThePartPlaced) {
  Scene scene;
  scene.medium.FileRun(10, 0, 10);
  std::stop_source stop;
  stop.request_stop();
  scene.request = Request(10, 10 * kCluster);
  scene.request.stop = stop.get_token();
  const ContinuationResult result = scene.Run();
  EXPECT_TRUE(result.stopped);
  EXPECT_EQ(result.clusters, std::vector<std::uint64_t>{10});
  EXPECT_EQ(UnprovenRanges(scene.index, result, 10 * kCluster), (std::vector<ByteRange>{{kCluster, 10 * kCluster}}));
}

TEST(ContinuationSearch, AFileLongerThanTheRangeIsNotWalked) {
  Scene scene;
  scene.request = Request(10, 401ull * kCluster);
  EXPECT_TRUE(scene.Run().clusters.empty());
}

}  // namespace
}  // namespace pellora
