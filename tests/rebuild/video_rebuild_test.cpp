// Videos written onto a card the way cameras write them, then the card quick-formatted: Video
// Search brings them back rebuilt, and calls none whole that is not.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include "rebuild/nal_units.hpp"
#include "rebuild/sample_tables.hpp"
#include "support/cli_runner.hpp"
#include "support/temp_dir.hpp"

namespace pellora {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Sha256(const fs::path& path) {
  const test::CliResult result = test::RunProgram("/usr/bin/sha256sum", {path.string()});
  return result.out.substr(0, 64);
}

// The clips of the card as the oracle lists them: name, sha256, length, runs.
struct TrueClip {
  std::string name;
  std::string sha256;
  std::uint64_t length = 0;
  int runs = 0;
};

std::vector<TrueClip> Truth(const std::string& card) {
  std::vector<TrueClip> clips;
  std::istringstream lines(ReadAll(fs::path(PELLORA_SOURCE_DIR) / "tests/fixtures/video" / (card + ".truth")));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    TrueClip clip;
    fields >> clip.name >> clip.sha256 >> clip.length >> clip.runs;
    clips.push_back(clip);
  }
  return clips;
}

// The cards: exFAT written through the kernel's file system (the main clip carries a telemetry
// track of "DEVC" samples), FAT32 with 2 KiB clusters laid out first fit.
TEST(VideoRebuild, AQuickFormattedCardGivesItsFragmentedClipsBack) {
  struct Card {
    std::string name;
    std::size_t clips;
    std::string missed;  // a clip rebuilding is known not to bring back byte for byte
  };
  // PHONE.MOV lost a cluster to another file's in a stretch no check can tell apart.
  const Card cards[] = {{"video-card", 4, "PHONE.MOV"}, {"video-card-fat32", 3, ""}};
  for (const Card& c : cards) {
    const std::vector<TrueClip> truth = Truth(c.name);
    ASSERT_EQ(truth.size(), c.clips) << c.name;
    const fs::path card = fs::path(PELLORA_VIDEO_FIXTURES) / (c.name + ".img");
    for (const bool rebuild : {true, false}) {
      test::TempDir dest;
      std::vector<std::string> arguments = {"--image", card.string(), "--json", "video",
                                            "--drive", "disk:0",      "--dest", dest.Path().string()};
      if (!rebuild) arguments.push_back("--no-rebuild");
      const test::CliResult result = test::RunCli(arguments);
      ASSERT_EQ(result.exit_code, 0) << c.name << result.err;
      std::map<std::string, std::string> carved;  // sha256 -> file
      for (const auto& entry : fs::recursive_directory_iterator(dest.Path()))
        if (entry.is_regular_file()) carved[Sha256(entry.path())] = entry.path().filename().string();
      EXPECT_EQ(carved.size(), c.clips) << c.name;
      for (const TrueClip& clip : truth) {
        // The rest come back byte for byte. Without rebuilding, only the clips in one piece do.
        const bool expected = rebuild ? clip.name != c.missed : clip.runs == 1;
        EXPECT_EQ(carved.contains(clip.sha256), expected)
            << c.name << ": " << clip.name << (rebuild ? " rebuilt" : " as carved");
      }
      // The rebuilt clips other than the one missed are called whole; the missed one is not.
      if (rebuild) {
        std::size_t whole = 0;
        for (std::size_t at = 0; (at = result.out.find("\"verdict\": \"whole\"", at)) != std::string::npos; ++at)
          ++whole;
        EXPECT_EQ(whole, c.missed.empty() ? c.clips : c.clips - 1) << c.name;
      }
    }
  }
}

TEST(NalUnits, HeadersAndPayloadsTheFormatsAllow) {
  const auto bytes = [](std::initializer_list<int> values) {
    std::vector<std::byte> out;
    for (const int v : values) out.push_back(std::byte(v));
    return out;
  };
  EXPECT_TRUE(ValidNalHeader(NalCodec::kH264, bytes({0x65})));         // IDR slice
  EXPECT_TRUE(ValidNalHeader(NalCodec::kH264, bytes({0x06})));         // SEI
  EXPECT_FALSE(ValidNalHeader(NalCodec::kH264, bytes({0x80})));        // forbidden bit
  EXPECT_FALSE(ValidNalHeader(NalCodec::kH264, bytes({0x00})));        // type 0
  EXPECT_FALSE(ValidNalHeader(NalCodec::kH264, bytes({0x1F})));        // type 31
  EXPECT_TRUE(ValidNalHeader(NalCodec::kH265, bytes({0x26, 0x01})));   // IDR_W_RADL
  EXPECT_FALSE(ValidNalHeader(NalCodec::kH265, bytes({0x26, 0x00})));  // temporal id 0
  EXPECT_FALSE(ValidNalHeader(NalCodec::kH265, bytes({0x60, 0x01})));  // type 48
  EXPECT_FALSE(ValidNalHeader(NalCodec::kH265, bytes({0x26})));        // short

  struct Case {
    std::vector<std::byte> first;
    std::vector<std::byte> second;
    bool clean;
  };
  const Case cases[] = {
      {bytes({0x12, 0x00, 0x00, 0x03, 0x01, 0x44}), {}, true},
      {bytes({0x12, 0x00, 0x00, 0x01}), {}, false},
      {bytes({0x12, 0x00, 0x00, 0x00}), {}, false},
      {bytes({0x00, 0x00, 0x02}), {}, false},
      {bytes({0x00, 0x00, 0x03, 0x07}), {}, false},       // an escape before a byte that needs none
      {bytes({0x44, 0x00}), bytes({0x00, 0x01}), false},  // across two pieces
      {bytes({0x44, 0x00, 0x00, 0x03}), bytes({0x02, 0x55}), true},
  };
  for (const Case& c : cases) {
    NalPayloadScan scan;
    const bool clean = scan.Feed(c.first) && scan.Feed(c.second);
    EXPECT_EQ(clean, c.clean);
  }
}

// The payload scan passes over long stretches at once: at every place in a long payload, and with
// the payload cut into two pieces anywhere, it must say what the patterns themselves say.
TEST(NalUnits, PayloadScanFindsEveryPatternWhereverItLies) {
  // A payload is broken by 00 00 00, 00 00 01 or 00 00 02, or by 00 00 03 before a byte above 03.
  const auto broken = [](const std::vector<std::byte>& b) {
    const auto at = [&](std::size_t i) { return std::to_integer<int>(b[i]); };
    for (std::size_t i = 0; i + 2 < b.size(); ++i) {
      if (at(i) != 0 || at(i + 1) != 0) continue;
      if (at(i + 2) <= 2 || (at(i + 2) == 3 && i + 3 < b.size() && at(i + 3) > 3)) return true;
    }
    return false;
  };
  const std::vector<std::vector<int>> patterns = {{0, 0, 0},          {0, 0, 1}, {0, 0, 2}, {0, 0, 3, 7}, {0, 0, 3, 1},
                                                  {0, 0, 3, 0, 0, 3}, {0, 0, 4}, {0, 9, 0}, {0}};
  std::mt19937 random(36);
  int broken_ones = 0;
  for (const std::vector<int>& pattern : patterns) {
    for (std::size_t where = 0; where + pattern.size() <= 70; ++where) {
      // Coded bytes with a few lone zeros, as coded video has.
      std::vector<std::byte> payload(70);
      for (std::byte& b : payload) b = std::byte(random() % 6 == 0 ? 0 : 0x10 + random() % 0xF0);
      for (std::size_t i = 1; i < payload.size(); ++i)
        if (payload[i] == std::byte{0} && payload[i - 1] == std::byte{0}) payload[i] = std::byte{0x55};
      for (std::size_t i = 0; i < pattern.size(); ++i) payload[where + i] = std::byte(pattern[i]);
      const bool expected = !broken(payload);
      broken_ones += expected ? 0 : 1;
      for (const std::size_t cut : {std::size_t{0}, where + 1, where + 2, std::size_t{33}, payload.size()}) {
        if (cut > payload.size()) continue;
        NalPayloadScan scan;
        const std::span<const std::byte> all(payload);
        const bool clean = scan.Feed(all.first(cut)) && scan.Feed(all.subspan(cut));
        EXPECT_EQ(clean, expected) << "pattern " << pattern.size() << " bytes at " << where << ", cut at " << cut;
      }
    }
  }
  EXPECT_GT(broken_ones, 0);
}

// A movie box written by hand: one H.264 track of `samples` samples of 100 bytes in chunks of 2.
std::vector<std::byte> MovieBox(std::uint32_t samples, std::uint32_t stsz_count, std::uint32_t chunk_offset) {
  std::vector<std::byte> out;
  const auto u32 = [&](std::vector<std::byte>& to, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) to.push_back(std::byte(v >> s));
  };
  const auto box = [&](const char* type, const std::vector<std::byte>& payload) {
    std::vector<std::byte> b;
    u32(b, static_cast<std::uint32_t>(payload.size() + 8));
    for (int i = 0; i < 4; ++i) b.push_back(std::byte(type[i]));
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
  };
  std::vector<std::byte> avcc(7, std::byte{0});
  avcc[0] = std::byte{1};
  avcc[4] = std::byte{0xFF};  // 4-byte lengths
  std::vector<std::byte> entry(78, std::byte{0});
  const std::vector<std::byte> avcc_box = box("avcC", avcc);
  entry.insert(entry.end(), avcc_box.begin(), avcc_box.end());
  std::vector<std::byte> stsd;
  u32(stsd, 0);
  u32(stsd, 1);
  const std::vector<std::byte> avc1 = box("avc1", entry);
  stsd.insert(stsd.end(), avc1.begin(), avc1.end());
  std::vector<std::byte> stsz;
  u32(stsz, 0);
  u32(stsz, 100);
  u32(stsz, stsz_count);
  std::vector<std::byte> stsc;
  u32(stsc, 0);
  u32(stsc, 1);
  u32(stsc, 1);
  u32(stsc, 2);
  u32(stsc, 1);
  std::vector<std::byte> stco;
  u32(stco, 0);
  const std::uint32_t chunks = (samples + 1) / 2;
  u32(stco, chunks);
  for (std::uint32_t c = 0; c < chunks; ++c) u32(stco, chunk_offset + c * 200);
  std::vector<std::byte> stbl;
  for (const auto& part : {box("stsd", stsd), box("stsz", stsz), box("stsc", stsc), box("stco", stco)})
    stbl.insert(stbl.end(), part.begin(), part.end());
  const std::vector<std::byte> minf = box("minf", box("stbl", stbl));
  const std::vector<std::byte> mdia = box("mdia", minf);
  return box("moov", box("trak", mdia));
}

TEST(SampleTables, TablesThatHoldTogetherAndThoseThatDoNot) {
  const auto movie = ParseMovie(MovieBox(6, 6, 1000));
  ASSERT_TRUE(movie);
  ASSERT_EQ(movie->tracks.size(), 1u);
  EXPECT_EQ(movie->tracks[0].kind, TrackKind::kH264);
  EXPECT_EQ(movie->tracks[0].nal_length, 4);
  const auto layout = LayOut(*movie, 1000, 1600);
  ASSERT_TRUE(layout);
  EXPECT_EQ(layout->pieces.size(), 6u);
  EXPECT_EQ(layout->first, 1000u);
  EXPECT_EQ(layout->end, 1600u);
  EXPECT_FALSE(LayOut(*movie, 1000, 1599));     // the last sample would pass the media data
  EXPECT_FALSE(LayOut(*movie, 1001, 1600));     // the first would lie before it
  EXPECT_FALSE(LayOut(*movie, 1000, 1600, 5));  // more pieces than allowed
  // The sample table and the chunks disagree, or claim billions of samples.
  EXPECT_FALSE(ParseMovie(MovieBox(6, 7, 1000)));
  EXPECT_FALSE(ParseMovie(MovieBox(6, 0xFFFFFFFF, 1000)));
  // A box cut short anywhere is refused, never read past.
  const std::vector<std::byte> whole = MovieBox(6, 6, 1000);
  for (std::size_t cut = 0; cut < whole.size(); ++cut)
    EXPECT_FALSE(ParseMovie(std::span<const std::byte>(whole).first(cut))) << cut;
}

}  // namespace
}  // namespace pellora
