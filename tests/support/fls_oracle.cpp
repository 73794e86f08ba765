/*
 * Builds two path-keyed trees of folders and files and compares them: one from the program's JSON
 * `basic` output, one from The Sleuth Kit's `fls` listing of the same image. BasicTree runs the
 * CLI, parses its JSON and walks it with Collect. FlsTree runs `fls` and hands its text to
 * FlsTreeOfListing, which splits each line on tabs. ExpectFlsTreeFound then checks that each fls
 * entry appears on our side. IcatFiles pairs each regular file of fls with the bytes `icat`
 * extracts through a scratch folder.
 */
#include "support/fls_oracle.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "support/cli_runner.hpp"
#include "support/fat_image.hpp"
#include "support/temp_dir.hpp"

namespace pellora::test {

namespace {

// Records each folder with size 0 before descending into it, and joins names with "/". For
// example, a root child "DCIM" holding file "A.JPG" yields the keys "DCIM" and "DCIM/A.JPG". A
// repeated path overwrites the earlier entry.
void Collect(const nlohmann::json& folder, const std::string& prefix, FoundTree& out) {
  for (const auto& child : folder["children"]) {
    const std::string path = prefix + child["name"].get<std::string>();
    out[path] = {true, 0, child["deleted"].get<bool>()};
    Collect(child, path + "/", out);
  }
  for (const auto& file : folder["files"])
    out[prefix + file["name"].get<std::string>()] = {false, file["size"].get<std::uint64_t>(),
                                                     file["deleted"].get<bool>()};
}

}  // namespace

FoundTree BasicTree(const std::vector<std::string>& arguments, std::string* message) {
  const auto result = RunCli(arguments);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  // EXPECT_EQ does not stop the test, so parsing still runs after a failed command and throws if
  // stdout is not JSON.
  const auto document = nlohmann::json::parse(result.out);
  if (message != nullptr) *message = document["message"].get<std::string>();
  FoundTree found;
  Collect(document["root"], "", found);
  return found;
}

FoundTree FlsTree(const std::filesystem::path& image, std::uint64_t offset) {
  // The image path is wrapped in single quotes for the shell, and the offset is passed to -o in
  // sectors.
  return FlsTreeOfListing(Shell("fls -r -p -l -o " + std::to_string(offset) + " '" + image.string() + "'"));
}

std::map<std::string, std::string> IcatFiles(const std::filesystem::path& image, std::uint64_t offset,
                                             const std::filesystem::path& scratch) {
  const auto quote = [](const std::filesystem::path& path) { return "'" + path.string() + "'"; };
  std::map<std::string, std::string> files;
  std::istringstream lines(Shell("fls -r -p -o " + std::to_string(offset) + " " + quote(image)));
  for (std::string line; std::getline(lines, line);) {
    // Only regular-file lines are taken. A deleted one reads like "r/r * 12:\tDCIM/A.JPG", so
    // substr(4, 8 - 4) gives "* 12", and the next line strips that to "12".
    if (!line.starts_with("r/r")) continue;
    const std::size_t tab = line.find('\t');
    std::string inode = line.substr(4, line.find(':') - 4);
    if (inode.starts_with("* ")) inode = inode.substr(2);
    const std::string path = line.substr(tab + 1);
    if (path.starts_with("$") || path.find("(Volume Label Entry)") != std::string::npos) continue;
    // Each file gets its own numbered scratch name, taken from the count read so far, so no output
    // is overwritten before ReadFile reads it.
    const std::filesystem::path out = scratch / ("icat-" + std::to_string(files.size()));
    Shell("icat -o " + std::to_string(offset) + " " + quote(image) + " " + inode + " > " + quote(out));
    files[path] = ReadFile(out);
  }
  return files;
}

FoundTree FlsTreeOfListing(const std::string& listing) {
  FoundTree entries;
  std::istringstream lines(listing);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields;
    std::istringstream split(line);
    for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
    // With -l, a full line has at least seven tab fields and the size is the seventh (index 6).
    // Shorter lines are skipped.
    if (fields.size() < 7) continue;
    const std::string& path = fields[1];
    if (path.starts_with("$") || path.find("(Volume Label Entry)") != std::string::npos) continue;
    // "d/d", or "-/d" for a deleted folder whose name entry is gone: the type after the slash is
    // the one the metadata gives.
    const bool folder = fields[0].size() > 2 && fields[0][2] == 'd';
    entries[path] = {folder, folder ? 0 : std::stoull(fields[6]), fields[0].find('*') != std::string::npos};
  }
  return entries;
}

void ExpectFlsTreeFound(const FoundTree& fls, const FoundTree& ours) {
  // Stops here when fls found nothing, so an empty oracle cannot pass without checking anything.
  ASSERT_FALSE(fls.empty());
  for (const auto& [path, entry] : fls) {
    const auto hit = ours.find(path);
    // Only fls entries are looked up, so extra entries on our side are never reported.
    if (hit == ours.end()) {
      ADD_FAILURE() << "missing: " << path;
      continue;
    }
    EXPECT_EQ(hit->second.folder, entry.folder) << path;
    // Sizes are compared only for files, since both sides give folders 0.
    if (!entry.folder) {
      EXPECT_EQ(hit->second.size, entry.size) << path;
    }
    EXPECT_EQ(hit->second.deleted, entry.deleted) << path;
  }
}

}  // namespace pellora::test
