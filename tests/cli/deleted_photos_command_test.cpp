// Deleted photos whose clusters the file system no longer names, from the command line: the pieces
// they lay in found by their content, held against where The Sleuth Kit saw them before they were
// deleted (exfat-photos-128k.truth, made by fixtures/make-exfat-photo-fixture).

#include <gtest/gtest.h>

#include <functional>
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

namespace pellora {
namespace {

namespace fs = std::filesystem;

// A card quick-formatted after its photos were written in pieces into a folder: Deep Search finds
// the old folder, whose photos' chains the format wiped. Laid 1 MiB into a disk without a partition
// table, the search's range does not begin with the volume: the photos are rebuilt on the volume
// Deep Search found, every cluster of it free, and saved with the bytes they had.
TEST(DeletedPhotos, DeepSearchRebuildsThePhotosOfAFormattedCard) {
  test::TempDir dir;
  const fs::path disk = dir / "disk.img";
  test::WriteFile(disk,
                  std::string(1 << 20, '\0') + test::ReadFile(test::ExfatFixture("exfat-photos-128k-formatted.img")));
  const std::vector<test::ExfatTruePhoto> photos = test::ExfatTruePhotos("exfat-photos-128k-formatted");
  ASSERT_EQ(photos.size(), 3u);
  const test::CliResult result = test::RunCli({"--json", "--yes", "--image", disk.string(), "deep", "--drive", "disk:0",
                                               "--fs", "exFAT", "--save", (dir / "out").string()});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  const nlohmann::json document = nlohmann::json::parse(result.out);
  // The old folder's name went with the root directory: the photos are found by their own names.
  std::map<std::string, std::pair<fs::path, nlohmann::json>> listed;
  std::function<void(const nlohmann::json&, const fs::path&)> walk = [&](const nlohmann::json& folder,
                                                                         const fs::path& path) {
    for (const nlohmann::json& file : folder.value("files", nlohmann::json::array()))
      listed[file.at("name")] = {path / file.at("name").get<std::string>(), file};
    for (const nlohmann::json& child : folder.value("children", nlohmann::json::array()))
      walk(child, path / child.at("name").get<std::string>());
  };
  walk(document.at("root"), dir / "out");
  for (const test::ExfatTruePhoto& photo : photos) {
    const std::string name = fs::path(photo.name).filename().string();
    SCOPED_TRACE(name);
    ASSERT_TRUE(listed.contains(name));
    const auto& [path, row] = listed[name];
    EXPECT_EQ(test::ReadFile(path), photo.bytes);
    EXPECT_EQ(row.at("verdict"), "whole") << row.dump();
  }
  EXPECT_EQ(document.at("save").at("verdicts").at("whole"), 3);
}

}  // namespace
}  // namespace pellora
