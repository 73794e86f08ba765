// Deleted folders whose directories grew one cluster at a time between the files written into
// them (tests/fixtures/make-fat-fixtures), held against what fls listed before the deletion.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include <nlohmann/json.hpp>

#include "support/cli_runner.hpp"
#include "support/temp_dir.hpp"

namespace pellora {
namespace {

namespace fs = std::filesystem;

// A file of the listing taken before the deletion: its folder, name and size.
struct Listed {
  std::string folder;
  std::string name;
  std::uint64_t size = 0;
};

std::vector<Listed> FilesListedBefore(const std::string& fixture) {
  std::vector<Listed> files;
  std::ifstream in(test::FatFixtureListing(fixture + ".fls"));
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> fields;
    std::istringstream split(line);
    for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
    if (fields.size() < 3 || !fields[0].starts_with("r/r")) continue;
    const std::size_t slash = fields[1].rfind('/');
    if (slash == std::string::npos) continue;
    files.push_back({fields[1].substr(0, slash), fields[1].substr(slash + 1), std::stoull(fields[2])});
  }
  return files;
}

// What the fixture script wrote into each file.
std::string ContentOf(const Listed& file) {
  std::string body;
  for (int n = 0; body.size() < file.size; ++n) {
    char number[16];
    std::snprintf(number, sizeof number, "%05d", n);
    body += file.folder + "/" + file.name + " line " + number + "\n";
  }
  return body.substr(0, file.size);
}

// Every file of the result: by the name shown, the folder paths it was found in with its size.
struct Found {
  std::string folder;
  std::uint64_t size = 0;
};
void Collect(const nlohmann::json& folder, const std::string& path, std::multimap<std::string, Found>& out) {
  for (const auto& file : folder["files"]) out.insert({file["name"], {path, file["size"]}});
  for (const auto& child : folder["children"])
    Collect(child, path.empty() ? child["name"].get<std::string>() : path + "/" + child["name"].get<std::string>(),
            out);
}

std::string LastPart(const std::string& path) { return path.substr(path.rfind('/') + 1); }

std::string FileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class DeletedTree : public ::testing::TestWithParam<const char*> {};

TEST_P(DeletedTree, EveryFileComesBackByItsNameInItsFolderWithItsContent) {
  const std::string fixture = GetParam();
  test::TempDir dest;
  const auto run = test::RunCli({"--json", "--volume-image", test::FatFixture(fixture + ".img").string(), "basic",
                                 "--drive", "vol:D", "--save", (dest / "saved").string()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const auto document = nlohmann::json::parse(run.out);
  std::multimap<std::string, Found> found;
  Collect(document["root"], "", found);

  std::size_t holiday = 0;
  std::size_t placed = 0;
  std::map<std::string, std::uint64_t> live_before;
  for (const Listed& file : FilesListedBefore(fixture)) {
    if (file.folder == "Live") {
      live_before[file.name] = file.size;
      continue;
    }
    // Long names come back whole; a deleted 8.3 name has lost its first letter, and so has the
    // folder's own name when it had no long name.
    const bool long_names = file.folder.starts_with("Holiday/");
    const std::string shown = long_names ? file.name : "_" + file.name.substr(1);
    const std::string own = LastPart(file.folder);
    const auto [first, last] = found.equal_range(shown);
    ASSERT_EQ(std::distance(first, last), 1) << file.folder << "/" << file.name << " found once";
    const Found& where = first->second;
    EXPECT_EQ(where.size, file.size) << shown;
    const bool in_own_folder = LastPart(where.folder) == own || LastPart(where.folder) == "_" + own.substr(1);
    if (long_names) {
      ++holiday;
      placed += in_own_folder ? 1 : 0;
    }
    EXPECT_EQ(FileText(dest / "saved" / where.folder / shown), ContentOf(file)) << where.folder << "/" << shown;
  }
  ASSERT_EQ(holiday, 750u);
  const double share = static_cast<double>(placed) / static_cast<double>(holiday);
  RecordProperty("placed_in_own_folder_percent", std::to_string(100.0 * share));
  EXPECT_GE(share, 0.9) << placed << " of " << holiday << " in a folder of their own folder's name";

  // The live folder lists what it listed before, no more.
  std::map<std::string, std::uint64_t> live_now;
  for (const auto& [name, where] : found)
    if (where.folder == "Live") live_now[name] = where.size;
  EXPECT_EQ(live_now, live_before);
}

// A recovery log carries the clusters joined to the deleted folders: loaded again, it saves the
// same files with the same content as the search did.
TEST_P(DeletedTree, TheRecoveryLogKeepsTheJoinedClusters) {
  const std::string fixture = GetParam();
  test::TempDir dir;
  const std::string image = test::FatFixture(fixture + ".img").string();
  const std::string log = (dir / "tree.DMC").string();
  ASSERT_EQ(test::RunCli({"--volume-image", image, "basic", "--drive", "vol:D", "--select", "Holiday", "--save",
                          (dir / "searched").string(), "--log-out", log})
                .exit_code,
            0);
  const auto loaded = test::RunCli(
      {"--volume-image", image, "load-log", log, "--select", "Holiday", "--save", (dir / "loaded").string()});
  ASSERT_EQ(loaded.exit_code, 0) << loaded.err;
  std::map<std::string, std::string> searched;
  for (const auto& entry : fs::recursive_directory_iterator(dir / "searched"))
    if (entry.is_regular_file())
      searched[fs::relative(entry.path(), dir / "searched").string()] = FileText(entry.path());
  std::map<std::string, std::string> reloaded;
  for (const auto& entry : fs::recursive_directory_iterator(dir / "loaded"))
    if (entry.is_regular_file()) reloaded[fs::relative(entry.path(), dir / "loaded").string()] = FileText(entry.path());
  EXPECT_EQ(searched.size(), 750u);
  EXPECT_TRUE(searched == reloaded);
}

INSTANTIATE_TEST_SUITE_P(Volumes, DeletedTree, ::testing::Values("fat32-deleted-tree", "fat16-deleted-tree"),
                         [](const auto& param_info) { return std::string(param_info.param).substr(0, 5); });

}  // namespace
}  // namespace pellora
