// The window a save reads around one deleted clip: bounded on both sides, inside the volume
// whatever length a damaged entry claims.
#include <gtest/gtest.h>

#include <cstdint>

#include "rebuild/file_window_index.hpp"

namespace pellora {
namespace {

TEST(FileWindow, ReachesBeforeAndPastTheFileWithinTheVolume) {
  constexpr std::uint32_t kCluster = 32768;
  constexpr std::uint64_t kBack = kLeastReachBytes / kCluster;  // 256 clusters
  ClusterGeometry geometry;
  geometry.origin = 1 << 20;
  geometry.cluster_bytes = kCluster;
  geometry.count = 1'000'000;  // about 30 GiB
  struct Case {
    const char* what;
    std::uint64_t first;
    std::uint64_t length;
    ClusterWindow expected;
  };
  const Case cases[] = {
      {"a short clip: 8 MiB past it", 5000, 100'000, {5000 - kBack, kBack + 4 + 256}},
      {"a clip of 64 MiB: as much again", 5000, 64 << 20, {5000 - kBack, kBack + 4096}},
      {"a clip of 4 GiB: 1 GiB past it", 5000, 4ull << 30, {5000 - kBack, kBack + 131072 + 32768}},
      {"near the volume's start", 10, 100'000, {0, 10 + 4 + 256}},
      {"near its end", 999'990, 100'000, {999'990 - kBack, kBack + 10}},
      {"a length past the volume", 0, UINT64_MAX, {0, 1'000'000}},
      {"a first cluster past the volume", 1'000'000, 4096, {0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(WindowOfFile(geometry, c.first, c.length), c.expected) << c.what;
  EXPECT_EQ(WindowOfFile(ClusterGeometry{}, 0, 4096), ClusterWindow{}) << "no geometry";
}

}  // namespace
}  // namespace pellora
