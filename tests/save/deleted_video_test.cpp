// Clips deleted from a card written the way cameras write (fixtures/make-video-fixtures with
// "delete"): their entries give name, folder, first cluster and length, their chains are gone.
// Basic Search's save walks them sample by sample and gives the fragmented ones back byte for
// byte, held against where The Sleuth Kit saw them before the delete (the .truth files).
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "save_fixture.hpp"
#include "support/cli_runner.hpp"
#include "support/temp_dir.hpp"

namespace pellora {
namespace {

namespace fs = std::filesystem;

// A clip of the truth: its name, and its bytes as they lay on the card before the delete.
struct TrueClip {
  std::string name;
  std::string bytes;
  std::uint64_t first_sector = 0;
  int runs = 0;
};

std::vector<TrueClip> Truth(const std::string& card, const std::string& medium) {
  std::vector<TrueClip> clips;
  std::istringstream lines(test::ReadFile(fs::path(PELLORA_SOURCE_DIR) / "tests/fixtures/video" / (card + ".truth")));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    TrueClip clip;
    std::string sha;
    std::uint64_t length = 0;
    fields >> clip.name >> sha >> length >> clip.runs;
    for (std::string run; fields >> run;) {
      const std::size_t plus = run.find('+');
      const std::uint64_t sector = std::stoull(run.substr(0, plus));
      if (clip.bytes.empty()) clip.first_sector = sector;
      clip.bytes += medium.substr(sector * 512, std::stoull(run.substr(plus + 1)) * 512);
    }
    clip.bytes.resize(length);
    clips.push_back(clip);
  }
  return clips;
}

// Saves everything a Basic Search of the image finds into dest/out; the error log's text.
std::string SaveAll(const fs::path& image, std::string_view file_system, const fs::path& dest) {
  test::Recovered recovered(image, file_system);
  recovered.app.reporter.SetLogPath(dest / "Error_Log.txt");
  EXPECT_TRUE(recovered.SaveAll(dest / "out"));
  EXPECT_EQ(recovered.app.save.end, SaveEnd::kCompleted);
  if (!fs::exists(dest / "Error_Log.txt")) return {};
  // UTF-16LE after its byte order mark; the paths are ASCII.
  std::string log;
  const std::string raw = test::ReadFile(dest / "Error_Log.txt");
  for (std::size_t i = 2; i < raw.size(); i += 2) log += raw[i];
  return log;
}

struct Card {
  std::string name;
  std::string file_system;
  // Where each clip of the truth is saved: its folder and the name its entry gives (a deleted FAT
  // short name has lost its first letter).
  std::map<std::string, std::string> saved_as;
};

const Card kCards[] = {
    {"video-card-deleted",
     "exFAT",
     {{"GOPR0001.MP4", "DCIM/100GOPRO/GOPR0001.MP4"},
      {"GL010001.LRV", "DCIM/100GOPRO/GL010001.LRV"},
      {"PHONE.MOV", "DCIM/PHONE.MOV"},
      {"STILL.MP4", "DCIM/STILL.MP4"}}},
    {"video-card-fat32-deleted",
     "FAT32",
     {{"GOPR0001.MP4", "DCIM/100GOPRO/_OPR0001.MP4"},
      {"GL010001.LRV", "DCIM/100GOPRO/_L010001.LRV"},
      {"STILL.MP4", "DCIM/_TILL.MP4"}}},
};

TEST(DeletedVideo, BasicSearchSavesTheFragmentedClipsWholeUnderTheirNames) {
  for (const Card& card : kCards) {
    SCOPED_TRACE(card.name);
    const fs::path image = fs::path(PELLORA_VIDEO_FIXTURES) / (card.name + ".img");
    const std::vector<TrueClip> truth = Truth(card.name, test::ReadFile(image));
    ASSERT_EQ(truth.size(), card.saved_as.size());
    test::TempDir dest;
    const std::string log = SaveAll(image, card.file_system, dest.Path());
    int fragmented = 0;
    for (const TrueClip& clip : truth) {
      SCOPED_TRACE(clip.name);
      fragmented += clip.runs > 1;
      const fs::path saved = dest / "out" / card.saved_as.at(clip.name);
      ASSERT_TRUE(fs::exists(saved));
      EXPECT_TRUE(test::ReadFile(saved) == clip.bytes);
      // Every sample checked, so not named in the error log; the phone clip's last stretch of
      // sound lies past its last checked picture, so it may be named partial.
      if (clip.name != "PHONE.MOV") {
        EXPECT_EQ(log.find(saved.string()), std::string::npos) << log;
      }
    }
    EXPECT_GE(fragmented, 2);
  }
}

// Where the walk cannot prove a clip whole the save says so; where it proves nothing (no movie box
// to read the clip by) the guess is saved as it was, and named unchecked.
TEST(DeletedVideo, AClipTheWalkCannotProveIsNamedOrKeptAsGuessed) {
  const Card& card = kCards[0];
  test::TempDir dest;
  std::string medium = test::ReadFile(fs::path(PELLORA_VIDEO_FIXTURES) / (card.name + ".img"));
  const std::vector<TrueClip> truth = Truth(card.name, medium);
  const auto clip = [&](const std::string& name) {
    for (const TrueClip& each : truth)
      if (each.name == name) return each;
    ADD_FAILURE() << name;
    return TrueClip{};
  };
  // A cluster in the main clip's second run is lost (written over by noise).
  const TrueClip main = clip("GOPR0001.MP4");
  ASSERT_GT(main.runs, 1);
  const std::size_t second_run = main.bytes.size() / 2;
  std::string noise(4096, '\0');
  for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 2654435761u) >> 13);
  const std::size_t lost_at = medium.find(main.bytes.substr(second_run, 64));
  ASSERT_NE(lost_at, std::string::npos);
  medium.replace(lost_at / 4096 * 4096, noise.size(), noise);
  // The still clip's movie box is renamed: nothing tells how to read its samples.
  const TrueClip still = clip("STILL.MP4");
  const std::size_t movie = medium.find("moov", still.first_sector * 512);
  ASSERT_LT(movie, still.first_sector * 512 + still.bytes.size());
  medium.replace(movie, 4, "free");
  const fs::path image = dest / "damaged.img";
  test::WriteFile(image, medium);

  const std::string log = SaveAll(image, card.file_system, dest.Path());
  const fs::path saved_main = dest / "out" / card.saved_as.at("GOPR0001.MP4");
  EXPECT_NE(test::ReadFile(saved_main), main.bytes);
  EXPECT_NE(log.find(saved_main.string() + " is partial: "), std::string::npos) << log;
  EXPECT_NE(log.find(" samples checked; bytes "), std::string::npos) << log;
  // The still clip lies in one run from its first cluster: as guessed, with the renamed box.
  const fs::path saved_still = dest / "out" / card.saved_as.at("STILL.MP4");
  EXPECT_EQ(test::ReadFile(saved_still), medium.substr(still.first_sector * 512, still.bytes.size()));
  EXPECT_NE(log.find(saved_still.string() + " is unchecked: saved as its entry places it: "), std::string::npos) << log;
  // The clips the damage did not touch still come back whole.
  EXPECT_TRUE(test::ReadFile(dest / "out" / card.saved_as.at("PHONE.MOV")) == clip("PHONE.MOV").bytes);
}

// After a quick format the clips' entries are found by Deep Search in the old folders (under
// "DIR1"), read from the old volume's own clusters, and walked as a deleted clip is.
TEST(DeletedVideo, DeepSearchAfterAFormatSavesTheFragmentedClipsWhole) {
  struct Formatted {
    std::string card;
    std::map<std::string, std::string> saved_as;
    std::string missed;  // known to come back one cluster off (a stretch of sound no check tells apart)
  };
  const Formatted cards[] = {
      {"video-card",
       {{"GOPR0001.MP4", "DIR1/100GOPRO/GOPR0001.MP4"},
        {"GL010001.LRV", "DIR1/100GOPRO/GL010001.LRV"},
        {"PHONE.MOV", "DIR1/PHONE.MOV"},
        {"STILL.MP4", "DIR1/STILL.MP4"}},
       "PHONE.MOV"},
      {"video-card-fat32",
       {{"GOPR0001.MP4", "DIR1/100GOPRO/GOPR0001.MP4"},
        {"GL010001.LRV", "DIR1/100GOPRO/GL010001.LRV"},
        {"STILL.MP4", "DIR1/STILL.MP4"}},
       ""},
  };
  for (const Formatted& card : cards) {
    SCOPED_TRACE(card.card);
    const fs::path image = fs::path(PELLORA_VIDEO_FIXTURES) / (card.card + ".img");
    const std::vector<TrueClip> truth = Truth(card.card, test::ReadFile(image));
    ASSERT_EQ(truth.size(), card.saved_as.size());
    test::TempDir dest;
    const test::CliResult result = test::RunCli(
        {"--image", image.string(), "--yes", "deep", "--drive", "disk:0", "--save", (dest / "out").string()});
    ASSERT_EQ(result.exit_code, 0) << result.err;
    for (const TrueClip& clip : truth) {
      SCOPED_TRACE(clip.name);
      const fs::path saved = dest / "out" / card.saved_as.at(clip.name);
      ASSERT_TRUE(fs::exists(saved));
      EXPECT_EQ(test::ReadFile(saved) == clip.bytes, clip.name != card.missed);
    }
  }
}

}  // namespace
}  // namespace pellora
