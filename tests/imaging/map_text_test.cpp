/*
 * Tests the text form of a rescue map and the map file built on it. ParseMapText turns text into
 * either a RescueMap or a MapTextError that carries the line where it gave up, and FormatMapText
 * writes a map that parses back to an equal one. ReadMapFile tells a file that is absent from one
 * whose text fails to parse, and ReplaceFileAtomically writes a map's text over a path and leaves
 * no temporary file behind.
 */
#include "storage/map_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "imaging/map_file.hpp"
#include "support/temp_dir.hpp"

namespace pellora {
namespace {

// A parse error becomes a non-fatal failure that shows its text, and an empty map is returned, so
// the test still runs its comparisons.
RescueMap Parsed(std::string_view text) {
  auto parsed = ParseMapText(text);
  if (const auto* error = std::get_if<MapTextError>(&parsed)) ADD_FAILURE() << error->Text();
  return std::holds_alternative<RescueMap>(parsed) ? std::get<RescueMap>(parsed) : RescueMap();
}

TEST(MapText, ReadsWhatDdrescueWrites) {
  // As GNU ddrescue 1.27 writes a map after a run with errors (comments, blank line, CRLF ends).
  const RescueMap map = Parsed(
      "# Mapfile. Created by GNU ddrescue version 1.27\n"
      "# Command line: ddrescue /dev/sdb card.img card.map\n"
      "# current_pos  current_status  current_pass\n"
      "0x00010000     /               1\r\n"
      "\n"
      "#      pos        size  status\n"
      "0x00000000  0x00010000  +\n"
      "0x00010000  0x00000400  -\n"
      "0x00010400  0x00000200  /\n"
      "0x00010600  01000  *\n"  // octal 512
      "67584  0x00000200  ?\n");
  EXPECT_EQ(map.current_pos, 0x10000u);
  EXPECT_EQ(map.phase, MapPhase::kScraping);
  EXPECT_EQ(map.pass, 1);
  // The extent is the last block's start plus its size: 67584 (decimal, the same as 0x10800) plus
  // 0x200 gives 68096.
  EXPECT_EQ(map.Extent(), 67584u + 512u);
  const std::vector<MapBlock> expected = {{0, 0x10000, BlockStatus::kFinished},
                                          {0x10000, 0x400, BlockStatus::kBadSector},
                                          {0x10400, 0x200, BlockStatus::kNonScraped},
                                          {0x10600, 0x200, BlockStatus::kNonTrimmed},
                                          {67584, 512, BlockStatus::kNonTried}};
  EXPECT_EQ(map.Blocks(), expected);
}

TEST(MapText, WritesWhatItReads) {
  RescueMap map(10 * 512);
  map.Set(0, 4 * 512, BlockStatus::kFinished);
  map.Set(4 * 512, 512, BlockStatus::kBadSector);
  map.Set(5 * 512, 2 * 512, BlockStatus::kNonScraped);
  map.current_pos = 5 * 512;
  map.phase = MapPhase::kRetrying;
  map.pass = 3;
  const std::string text =
      FormatMapText(map, {.command_line = "pellora-cli image", .start_time = "x", .current_time = "y"});
  // current_pos 5 * 512 is written as 0xA00, the retrying phase as '-', and the pass as 3, in
  // fixed columns.
  EXPECT_NE(text.find("\n0x00000A00     -               3\n"), std::string::npos) << text;
  // The bad sector at 4 * 512 = 0x800, one sector long, shown with its status.
  EXPECT_NE(text.find("\n0x00000800  0x00000200  -\n"), std::string::npos) << text;
  // The header comments written from the options make no difference: the parsed map equals the one
  // that was formatted.
  EXPECT_EQ(Parsed(text), map);
}

TEST(MapText, AStatusLineWithoutPassAndAMapThatStartsLate) {
  // The status line has no pass field, so the pass defaults to 1, and the bytes before the first
  // listed block, 0 to 1024, come out as non-tried.
  const RescueMap map = Parsed("1024 ?\n1024 512 +\n");
  EXPECT_EQ(map.pass, 1);
  const std::vector<MapBlock> expected = {{0, 1024, BlockStatus::kNonTried}, {1024, 512, BlockStatus::kFinished}};
  EXPECT_EQ(map.Blocks(), expected);
}

TEST(MapText, RefusesDamagedMapsWithTheLine) {
  struct Case {
    const char* text;
    int line;
  };
  const Case cases[] = {
      {"", 0},                                // no status line
      {"# only comments\n", 0},               //
      {"0 ?\n0 512 x\n", 2},                  // unknown block status
      {"0 Q 1\n", 1},                         // unknown run status
      {"0 ? 1 extra\n", 1},                   // too many fields
      {"0 ?\n0 512\n", 2},                    // a field missing
      {"0 ?\n0 512 +\n1024 512 -\n", 3},      // a gap
      {"0 ?\n0 1024 +\n512 512 -\n", 3},      // an overlap
      {"0 ?\n0 0x10000000000000000 +\n", 2},  // beyond 64 bits
      {"0 ?\n0xFFFFFFFFFFFFFFFF 2 +\n", 2},   // end beyond 64 bits
      {"0 ?\n-512 512 +\n", 2},               // negative
      {"0 ?\n0 09 +\n", 2},                   // not an octal number
      {"0 ?\n0x 512 +\n", 2},                 //
      {"0 ? 0\n", 1},                         // pass 0
      {"zz ?\n", 1},                          //
  };
  for (const Case& c : cases) {
    auto parsed = ParseMapText(c.text);
    ASSERT_TRUE(std::holds_alternative<MapTextError>(parsed)) << c.text;
    EXPECT_EQ(std::get<MapTextError>(parsed).line, c.line) << c.text;
  }
}

TEST(MapFile, ReplacesTheMapWholeAndTellsMissingFromDamaged) {
  test::TempDir dir;
  const auto path = dir / "card.map";
  // A path with no file reads as missing rather than damaged.
  EXPECT_TRUE(ReadMapFile(path).missing);
  RescueMap map(4096);
  map.Set(0, 2048, BlockStatus::kFinished);
  ASSERT_EQ(ReplaceFileAtomically(path, FormatMapText(map, {})), 0);
  // The second write replaces a file that already exists.
  ASSERT_EQ(ReplaceFileAtomically(path, FormatMapText(map, {})), 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "card.map.tmp"));
  const MapFileRead read = ReadMapFile(path);
  ASSERT_TRUE(read.map);
  EXPECT_EQ(*read.map, map);

  test::WriteFile(path, "0 ?\n0 512 +\n1024 512 -\n");
  // A file that exists but fails to parse sets neither missing nor map, and its error names the
  // failing line.
  const MapFileRead damaged = ReadMapFile(path);
  EXPECT_FALSE(damaged.missing);
  EXPECT_FALSE(damaged.map);
  EXPECT_NE(damaged.error.find("is damaged (line 3: "), std::string::npos) << damaged.error;
}

}  // namespace
}  // namespace pellora
