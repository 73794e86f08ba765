// Deleted photos whose clusters the file system no longer names, from the command line: the pieces
// they lay in found by their content, held against where The Sleuth Kit saw them before they were
// deleted (exfat-photos-128k.truth, made by fixtures/make-exfat-photo-fixture).

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include <nlohmann/json.hpp>

#include "support/cli_runner.hpp"
#include "support/exfat_image.hpp"
#include "support/temp_dir.hpp"

namespace pellora {
namespace {

namespace fs = std::filesystem;

// Per photo of the truth: its bytes as they lay on the image before it was deleted.
std::map<std::string, std::string> TruePhotos(const fs::path& image, const fs::path& truth) {
  const std::string medium = test::ReadFile(image);
  std::map<std::string, std::string> photos;
  std::istringstream lines(test::ReadFile(truth));
  std::string name, sha, runs;
  std::uint64_t length = 0;
  while (lines >> name >> length >> sha >> runs) {
    std::string bytes;
    std::istringstream each(runs);
    std::string run;
    while (std::getline(each, run, ',')) {
      const std::size_t plus = run.find('+');
      bytes += medium.substr(std::stoull(run.substr(0, plus)), std::stoull(run.substr(plus + 1)));
    }
    bytes.resize(length);
    photos[name] = bytes;
  }
  return photos;
}

// On exFAT of 128 KiB clusters, a photo of two pieces and a photo of one: listed whole and saved
// with the bytes they had. The progressive photo of four pieces is not found whole (the search
// gives up on it): it is never called whole.
TEST(DeletedPhotos, PiecesOfDeletedExfatPhotosAreFoundByTheirContent) {
  test::TempDir dir;
  const fs::path image = test::ExfatFixture("exfat-photos-128k.img");
  const auto photos = TruePhotos(image, fs::path(PELLORA_SOURCE_DIR) / "tests/fixtures/exfat/exfat-photos-128k.truth");
  ASSERT_EQ(photos.size(), 3u);
  const test::CliResult result = test::RunCli(
      {"--json", "--volume-image", image.string(), "basic", "--drive", "vol:D", "--save", (dir / "out").string()});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  const nlohmann::json document = nlohmann::json::parse(result.out);
  std::map<std::string, nlohmann::json> listed;
  for (const nlohmann::json& file : document.at("root").at("files")) listed[file.at("name")] = file;
  for (const auto& [name, bytes] : photos) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(listed.contains(name));
    EXPECT_TRUE(listed[name].at("deleted").get<bool>());
    const bool identical = test::ReadFile(dir / "out" / name) == bytes;
    if (name == "four.jpg")
      EXPECT_EQ(listed[name].at("verdict") == "whole", identical) << listed[name].dump();
    else
      EXPECT_TRUE(identical && listed[name].at("verdict") == "whole") << listed[name].dump();
  }
  EXPECT_EQ(listed["two.jpg"].at("detail"), "rebuilt from 2 pieces");
}

}  // namespace
}  // namespace pellora
