// Deleted photos whose clusters the file system no longer names, from the command line: the pieces
// they lay in found by their content, held against where The Sleuth Kit saw them before they were
// deleted (exfat-photos-128k.truth, made by fixtures/make-exfat-photo-fixture).

#include <gtest/gtest.h>

#include <map>

#include <nlohmann/json.hpp>

#include "support/cli_runner.hpp"
#include "support/exfat_image.hpp"
#include "support/temp_dir.hpp"

namespace pellora {
namespace {

namespace fs = std::filesystem;

// On exFAT of 128 KiB clusters, a photo of two pieces, a progressive photo of four and a photo of
// one: listed whole and saved with the bytes they had.
TEST(DeletedPhotos, PiecesOfDeletedExfatPhotosAreFoundByTheirContent) {
  test::TempDir dir;
  const fs::path image = test::ExfatFixture("exfat-photos-128k.img");
  const std::vector<test::ExfatTruePhoto> photos = test::ExfatTruePhotos();
  ASSERT_EQ(photos.size(), 3u);
  const test::CliResult result = test::RunCli(
      {"--json", "--volume-image", image.string(), "basic", "--drive", "vol:D", "--save", (dir / "out").string()});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  const nlohmann::json document = nlohmann::json::parse(result.out);
  std::map<std::string, nlohmann::json> listed;
  for (const nlohmann::json& file : document.at("root").at("files")) listed[file.at("name")] = file;
  for (const test::ExfatTruePhoto& photo : photos) {
    SCOPED_TRACE(photo.name);
    ASSERT_TRUE(listed.contains(photo.name));
    const nlohmann::json& row = listed[photo.name];
    EXPECT_TRUE(row.at("deleted").get<bool>());
    EXPECT_EQ(test::ReadFile(dir / "out" / photo.name), photo.bytes);
    EXPECT_EQ(row.at("verdict"), "whole") << row.dump();
    if (photo.runs.size() > 1) {
      EXPECT_EQ(row.at("detail"), "rebuilt from " + std::to_string(photo.runs.size()) + " pieces");
    }
  }
}

}  // namespace
}  // namespace pellora
