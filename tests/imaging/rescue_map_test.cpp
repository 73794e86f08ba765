#include "storage/rescue_map.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace pellora {
namespace {

// The map as one character per 512 bytes: easy to read in a failure.
std::string Picture(const RescueMap& map) {
  std::string picture;
  for (std::uint64_t pos = 0; pos < map.Extent(); pos += 512) picture += static_cast<char>(map.StatusAt(pos));
  return picture;
}

TEST(RescueMap, SettingRangesKeepsOneBlockPerStretch) {
  RescueMap map(10 * 512);
  map.Set(2 * 512, 3 * 512, BlockStatus::kFinished);
  map.Set(5 * 512, 512, BlockStatus::kFinished);  // joins the block before
  map.Set(0, 2 * 512, BlockStatus::kFinished);    // and the one after
  EXPECT_EQ(Picture(map), "++++++????");
  EXPECT_EQ(map.BlockCount(), 2u);
  map.Set(3 * 512, 512, BlockStatus::kBadSector);    // splits it
  map.Set(9 * 512, 5000, BlockStatus::kNonScraped);  // clipped at the end
  EXPECT_EQ(Picture(map),
            "+++-++???"
            "/");
  EXPECT_EQ(map.Bytes(BlockStatus::kFinished), 5u * 512);
  EXPECT_EQ(map.NextBlock(BlockStatus::kFinished, 600), (MapBlock{600, 3 * 512 - 600, BlockStatus::kFinished}));
  EXPECT_EQ(map.NextBlock(BlockStatus::kNonTried, 0), (MapBlock{6 * 512, 3 * 512, BlockStatus::kNonTried}));
  EXPECT_EQ(map.PreviousBlock(BlockStatus::kFinished, 5 * 512), (MapBlock{4 * 512, 512, BlockStatus::kFinished}));
  EXPECT_FALSE(map.NextBlock(BlockStatus::kNonTrimmed, 0));
  map.Extend(12 * 512);
  EXPECT_EQ(Picture(map),
            "+++-++???"
            "/??");
}

TEST(RescueMap, AgreesWithAPlainArrayUnderRandomChanges) {
  std::mt19937 random(27);
  const std::string statuses = "?*/-+";
  RescueMap map(64 * 512);
  map.KeepPicture(16);
  std::string plain(64, '?');
  for (int round = 0; round < 2000; ++round) {
    const std::uint64_t first = random() % 64;
    const std::uint64_t count = 1 + random() % 8;
    const char status = statuses[random() % statuses.size()];
    map.Set(first * 512, count * 512, static_cast<BlockStatus>(status));
    for (std::uint64_t i = first; i < std::min<std::uint64_t>(64, first + count); ++i) plain[i] = status;
    ASSERT_EQ(Picture(map), plain);
    // The running totals and the kept picture follow every change without a walk of the map.
    for (const char c : statuses)
      ASSERT_EQ(map.Bytes(static_cast<BlockStatus>(c)),
                512u * static_cast<std::uint64_t>(std::count(plain.begin(), plain.end(), c)));
    ASSERT_EQ(map.Picture()->Bar(16), MapBar(map, 16));
  }
  // Neighbouring blocks never share a status.
  const auto blocks = map.Blocks();
  for (std::size_t i = 1; i < blocks.size(); ++i) EXPECT_NE(blocks[i - 1].status, blocks[i].status);
}

TEST(RescueMap, TheBarShowsEveryBadAreaHoweverNarrow) {
  RescueMap map(1000 * 512);
  map.Set(0, 600 * 512, BlockStatus::kFinished);
  map.Set(300 * 512, 512, BlockStatus::kBadSector);  // one sector in a cell of 100
  map.Set(800 * 512, 200 * 512, BlockStatus::kNonTrimmed);
  const std::vector<BlockStatus> bar = MapBar(map, 10);
  const std::string drawn(reinterpret_cast<const char*>(bar.data()), bar.size());
  EXPECT_EQ(drawn, "+++-++??**");
  EXPECT_EQ(MapBar(map, 3000).size(), 3000u);  // more cells than sectors
  EXPECT_TRUE(MapBar(RescueMap(), 4) == std::vector<BlockStatus>(4, BlockStatus::kNonTried));
}

}  // namespace
}  // namespace pellora
