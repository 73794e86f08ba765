#include "storage/unreadable_areas.hpp"

#include <gtest/gtest.h>

#include "storage/zeroed_reads.hpp"
#include "support/faulty_source.hpp"
#include "support/temp_dir.hpp"

namespace pellora {
namespace {

// A scan reads large chunks; a chunk that fails is read again sector by sector. What stays
// unreadable is exactly the sectors the medium refused, joined into areas.
TEST(UnreadableAreas, WhatStaysIsExactlyWhatTheMediumRefused) {
  auto bytes = std::make_shared<std::vector<std::byte>>(test::PatternBytes(4096 * 512));
  auto plan = std::make_shared<test::FaultPlan>();
  plan->bad_sectors = {{100, 104}, {104, 110}, {700, 701}, {2047, 2049}};
  TalliedSource source(std::make_unique<test::FaultySource>(bytes, plan));
  std::vector<std::byte> chunk(512 * 512);
  // Reads outside a run are nobody's to tell.
  ReadChunkPastBadSectors(source, 0, chunk);
  UnreadableAreas areas;
  const UnreadableTally tally(areas);
  for (std::uint64_t sector = 0; sector < 4096; sector += 512) ReadChunkPastBadSectors(source, sector, chunk);
  const UnreadableSummary summary = areas.Summary("\\\\.\\PhysicalDrive1");
  const std::vector<UnreadableArea> expected = {{100, 110}, {700, 701}, {2047, 2049}};
  EXPECT_EQ(summary.areas, expected);
  EXPECT_EQ(summary.Bytes(), 13u * 512);
  EXPECT_EQ(summary.Text(), "0.0063 MB could not be read (3 areas).");

  // Read again whole later (a card that answered at last), they are no longer unreadable.
  plan->bad_sectors.clear();
  for (std::uint64_t sector = 0; sector < 4096; sector += 512) ReadChunkPastBadSectors(source, sector, chunk);
  EXPECT_TRUE(areas.Summary("").Empty());
  EXPECT_EQ(areas.Summary("").Text(), "");
}

TEST(UnreadableAreas, AreasJoinAndSplitAsReadsComeAndGo) {
  UnreadableAreas areas;
  areas.Unreadable(10, 20);
  areas.Unreadable(20, 30);  // touching: one area
  areas.Unreadable(50, 60);
  areas.Unreadable(25, 55);  // bridging: one area
  EXPECT_EQ(areas.Summary("").areas, (std::vector<UnreadableArea>{{10, 60}}));
  areas.Readable(30, 40);   // a hole in the middle
  areas.Readable(5, 12);    // the front
  areas.Readable(58, 100);  // the back
  EXPECT_EQ(areas.Summary("").areas, (std::vector<UnreadableArea>{{12, 30}, {40, 58}}));
  areas.Clear();
  EXPECT_TRUE(areas.Summary("").Empty());
}

TEST(UnreadableAreas, TheTextSaysMegabytesAndAreasAsAPersonReadsThem) {
  struct Case {
    std::uint64_t bytes;
    std::size_t areas;
    const char* text;
  };
  const Case cases[] = {
      {314572800, 1, "300 MB could not be read (1 area)"},
      {512, 1, "0.00049 MB could not be read (1 area)"},
      {1572864, 2, "1.5 MB could not be read (2 areas)"},
      {10485760 + 262144, 7, "10 MB could not be read (7 areas)"},
  };
  for (const Case& c : cases) EXPECT_EQ(UnreadableText(c.bytes, c.areas), c.text);
}

}  // namespace
}  // namespace pellora
