// The JPEG check on photos made by real encoders (tests/fixtures/make-jpeg-fixtures), whole and
// then cut short, overwritten, with a foreign block spliced in and with restart markers swapped.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "rebuild/jpeg_check.hpp"
#include "support/temp_dir.hpp"

namespace pellora {
namespace {

using Bytes = std::vector<std::byte>;

struct Fixture {
  const char* name;
  std::uint32_t rows;              // the frame's MCU rows
  std::uint32_t restart_interval;  // MCUs
  bool progressive;
};

// 320 x 240: 15 MCU rows of 16 lines with 4:2:0, 30 of 8 lines without subsampling.
constexpr Fixture kFixtures[] = {
    {"baseline.jpg", 15, 0, false},
    {"progressive.jpg", 15, 0, true},
    {"restart-rows.jpg", 15, 20, false},
    {"restart-blocks.jpg", 15, 4, false},
    {"grey.jpg", 30, 0, false},
    {"optimised-444.jpg", 30, 0, false},
    {"progressive-restart.jpg", 15, 40, true},
    {"camera.jpg", 15, 0, false},
};

Bytes Load(const char* name) {
  const std::string text = test::ReadFile(std::filesystem::path(PELLORA_SOURCE_DIR) / "tests/fixtures/jpeg" / name);
  const auto* begin = reinterpret_cast<const std::byte*>(text.data());
  return Bytes(begin, begin + text.size());
}

// The offset of the first scan's entropy-coded data: after the first SOS segment.
std::size_t FirstScanData(const Bytes& jpeg) {
  for (std::size_t at = 2; at + 4 < jpeg.size();) {
    const auto marker = std::to_integer<int>(jpeg[at + 1]);
    const std::size_t length =
        std::to_integer<std::size_t>(jpeg[at + 2]) << 8 | std::to_integer<std::size_t>(jpeg[at + 3]);
    if (marker == 0xDA) return at + 2 + length;
    at += 2 + length;
  }
  return 0;
}

Bytes Random(std::size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes bytes(size);
  for (std::byte& b : bytes) b = static_cast<std::byte>(rng() & 0xFF);
  return bytes;
}

TEST(JpegCheck, PhotosFromRealEncodersDecodeCleanThroughToTheirEnd) {
  for (const Fixture& fixture : kFixtures) {
    SCOPED_TRACE(fixture.name);
    const Bytes jpeg = Load(fixture.name);
    const JpegCheck check = CheckJpeg(jpeg);
    EXPECT_EQ(check.outcome, JpegOutcome::kClean) << check.message;
    EXPECT_EQ(check.clean_bytes, jpeg.size());
    EXPECT_EQ(check.rows, fixture.rows);
    EXPECT_EQ(check.restart_interval, fixture.restart_interval);
    EXPECT_EQ(check.progressive, fixture.progressive);
    EXPECT_EQ(fixture.progressive, check.scans > 1);
    // Bytes after EOI are not read: the same answer with a tail of noise.
    Bytes tailed = jpeg;
    const Bytes noise = Random(4096, 1);
    tailed.insert(tailed.end(), noise.begin(), noise.end());
    EXPECT_EQ(CheckJpeg(tailed).clean_bytes, jpeg.size());
    const Verdict verdict = JpegVerdict(check, jpeg.size());
    EXPECT_EQ(verdict.kind, VerdictKind::kWhole);
    // With bytes after its end the picture is still whole, but the file is not proved to be.
    EXPECT_EQ(JpegVerdict(check, tailed.size()).kind, VerdictKind::kUnchecked);
  }
}

TEST(JpegCheck, ReadPieceByPieceItGivesTheSameAnswer) {
  for (const Fixture& fixture : kFixtures) {
    SCOPED_TRACE(fixture.name);
    Bytes jpeg = Load(fixture.name);
    jpeg.resize(jpeg.size() * 2 / 3);
    const JpegCheck whole = CheckJpeg(jpeg);
    // A few bytes at a time, as pieces of clusters found in different places would come.
    const JpegReader read = [&](std::uint64_t offset) {
      if (offset >= jpeg.size()) return std::span<const std::byte>();
      return std::span<const std::byte>(jpeg).subspan(offset, std::min<std::size_t>(7, jpeg.size() - offset));
    };
    const JpegCheck pieces = CheckJpeg(read);
    EXPECT_EQ(pieces.outcome, whole.outcome);
    EXPECT_EQ(pieces.first_bad_row, whole.first_bad_row);
    EXPECT_EQ(pieces.fault, whole.fault);
    // The decoder's read-ahead differs with the piece size by a few bytes at most.
    EXPECT_NEAR(static_cast<double>(pieces.clean_bytes), static_cast<double>(whole.clean_bytes), 16.0);
  }
}

// A photo cut short (its second fragment lost): it breaks at the cut, and every row before it is clean.
TEST(JpegCheck, APhotoCutShortBreaksWhereItsBytesEnd) {
  for (const Fixture& fixture : kFixtures) {
    for (const double share : {0.3, 0.75}) {
      SCOPED_TRACE(std::string(fixture.name) + " cut at " + std::to_string(share));
      const Bytes whole = Load(fixture.name);
      const std::size_t data = FirstScanData(whole);
      ASSERT_GT(data, 0u);
      const auto cut = data + static_cast<std::size_t>(static_cast<double>(whole.size() - data) * share);
      const Bytes jpeg(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
      const JpegCheck check = CheckJpeg(jpeg);
      EXPECT_EQ(check.outcome, JpegOutcome::kBroken);
      EXPECT_LE(check.clean_bytes, cut);
      EXPECT_LT(check.first_bad_row, check.rows);
      if (!fixture.progressive) {
        EXPECT_GE(check.clean_bytes, data);
        // Baseline: the rows before the cut are kept, give or take the row it falls in.
        const double rows_share = static_cast<double>(check.first_bad_row) / check.rows;
        EXPECT_NEAR(rows_share, share, 0.2);
      }
      // Followed by a card's empty space, zeros or erased flash: the same break, though zeros
      // decode without a complaint.
      for (const std::byte blank : {std::byte{0x00}, std::byte{0xFF}}) {
        Bytes padded = jpeg;
        padded.resize(jpeg.size() + 65536, blank);
        const JpegCheck in_blank = CheckJpeg(padded);
        EXPECT_EQ(in_blank.outcome, JpegOutcome::kBroken);
        EXPECT_EQ(in_blank.fault, JpegFault::kEndedEarly);
        EXPECT_LE(in_blank.clean_bytes, cut);
        EXPECT_EQ(in_blank.first_bad_row, check.first_bad_row);
      }
      // Cut at the last clean row, the verdict speaks of the share of rows kept.
      const Verdict verdict = JpegVerdict(check, check.clean_bytes);
      EXPECT_EQ(verdict.kind, VerdictKind::kDamaged);
      EXPECT_NEAR(CheckedShare(verdict), check.CleanShare(), 0.02);
      EXPECT_FALSE(verdict.detail.empty());
    }
  }
}

// A foreign block inside the photo's run (another file's cluster): the check finds the break
// there, not at the end, so the clean part ends before the block or within it.
TEST(JpegCheck, AForeignBlockInsideThePhotoIsFoundWhereItSits) {
  struct Block {
    std::size_t size;
    bool zeros;
  };
  for (const Fixture& fixture : kFixtures) {
    for (const Block block : {Block{1024, false}, Block{4096, false}, Block{4096, true}}) {
      // A block of zeros decodes as valid codes with many tables; only restart markers find it.
      if (block.zeros && fixture.restart_interval == 0) continue;
      SCOPED_TRACE(std::string(fixture.name) + " block " + std::to_string(block.size) + (block.zeros ? " zeros" : ""));
      const Bytes whole = Load(fixture.name);
      const std::size_t data = FirstScanData(whole);
      // On a sector boundary, as a cluster would be.
      const std::size_t at = (data + (whole.size() - data) / 2) / 512 * 512;
      Bytes jpeg(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(at));
      const Bytes foreign = block.zeros ? Bytes(block.size) : Random(block.size, static_cast<unsigned>(at));
      jpeg.insert(jpeg.end(), foreign.begin(), foreign.end());
      jpeg.insert(jpeg.end(), whole.begin() + static_cast<std::ptrdiff_t>(at), whole.end());
      const JpegCheck check = CheckJpeg(jpeg);
      EXPECT_EQ(check.outcome, JpegOutcome::kBroken);
      EXPECT_LE(check.clean_bytes, at + block.size);
      // No more than a row or so before the block: the rows before it stay.
      const std::size_t row_bytes = (whole.size() - data) / check.rows;
      if (!fixture.progressive) {
        EXPECT_GE(check.clean_bytes + 2 * row_bytes, at);
      }
    }
  }
}

// Restart markers out of order: the data of each interval may be fine, but the order says pieces
// were swapped or lost.
TEST(JpegCheck, RestartMarkersOutOfOrderBreakAtTheirRow) {
  Bytes jpeg = Load("restart-rows.jpg");
  std::vector<std::size_t> markers;
  for (std::size_t at = FirstScanData(jpeg); at + 1 < jpeg.size(); ++at)
    if (jpeg[at] == std::byte{0xFF} && (std::to_integer<int>(jpeg[at + 1]) & 0xF8) == 0xD0) markers.push_back(at);
  ASSERT_EQ(markers.size(), 14u);  // between the 15 rows
  // The marker after row 6 says RST7 instead of RST6 (a row lost would look the same): rows 0 to 6
  // stand, row 7 is in doubt.
  jpeg[markers[6] + 1] = std::byte{0xD7};
  const JpegCheck check = CheckJpeg(jpeg);
  EXPECT_EQ(check.outcome, JpegOutcome::kBroken);
  EXPECT_EQ(check.fault, JpegFault::kRestartOrder);
  EXPECT_EQ(check.first_bad_row, 7u);
  EXPECT_LE(check.clean_bytes, markers[6] + 2);
  EXPECT_GE(check.clean_bytes, markers[5]);
}

TEST(JpegCheck, WhatCannotBeDecodedIsNotJudged) {
  const Bytes jpeg = Load("baseline.jpg");
  const std::size_t data = FirstScanData(jpeg);
  struct Case {
    const char* what;
    Bytes bytes;
    JpegCheckLimits limits;
  };
  const Case cases[] = {
      {"nothing", Bytes{}, {}},
      {"not a JPEG", Random(4096, 7), {}},
      {"its headers only", Bytes(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(data / 2)), {}},
      {"more coefficients than allowed", jpeg, {.max_coefficient_bytes = 1024}},
      {"bytes allowed end in its headers", jpeg, {.max_bytes = data / 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const JpegCheck check = CheckJpeg(c.bytes, c.limits);
    EXPECT_EQ(check.outcome, JpegOutcome::kUnreadable);
    EXPECT_EQ(JpegVerdict(check, c.bytes.size()).kind, VerdictKind::kUnchecked);
  }
  // The limit on bytes is a cut like any other once the scan has begun.
  const JpegCheck limited = CheckJpeg(jpeg, {.max_bytes = data + 2000});
  EXPECT_EQ(limited.outcome, JpegOutcome::kBroken);
  EXPECT_EQ(limited.fault, JpegFault::kEndedEarly);
  EXPECT_LE(limited.clean_bytes, data + 2000);
}

// Saved with its broken part (a deleted file of known size): the bad bytes are the file's own.
TEST(JpegCheck, AFileKeptWholeIsDamagedFromWhereItBreaks) {
  Bytes jpeg = Load("baseline.jpg");
  const std::size_t at = FirstScanData(jpeg) + 3000;
  const Bytes noise = Random(512, 3);
  std::copy(noise.begin(), noise.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(at));
  const JpegCheck check = CheckJpeg(jpeg);
  ASSERT_EQ(check.outcome, JpegOutcome::kBroken);
  const Verdict verdict = JpegVerdict(check, jpeg.size());
  EXPECT_EQ(verdict.kind, VerdictKind::kDamaged);
  EXPECT_EQ(verdict.file_bytes, jpeg.size());
  ASSERT_EQ(verdict.bad.size(), 1u);
  EXPECT_EQ(verdict.bad[0], (ByteRange{check.clean_bytes, jpeg.size()}));
  EXPECT_LE(check.clean_bytes, at + 512);
}

}  // namespace
}  // namespace pellora
