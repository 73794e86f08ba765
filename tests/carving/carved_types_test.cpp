// Carved files are named, counted and filed as what their structure proves them to be, on a card
// image of files whose signatures often say otherwise (tests/fixtures/make-carving-type-fixtures):
// raws among TIFFs, documents and packages among ZIPs, Ogg sound among Ogg videos.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

#include "carving_fixture.hpp"

namespace pellora {
namespace {

namespace fs = std::filesystem;

struct TypedFile {
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
  std::vector<std::string> searches;  // photo, video, signature
  std::string type;
  std::string name;
};

const fs::path kImage = fs::path(PELLORA_CARVING_FIXTURES) / "types.img";

std::vector<TypedFile> Manifest() {
  std::ifstream in(fs::path(PELLORA_SOURCE_DIR) / "tests/fixtures/carving/types.manifest");
  std::vector<TypedFile> files;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    TypedFile file;
    std::string searches;
    fields >> file.offset >> file.length >> searches >> file.type >> file.name;
    std::istringstream each(searches);
    for (std::string search; std::getline(each, search, ',');) file.searches.push_back(search);
    files.push_back(file);
  }
  return files;
}

class CarvedTypesTest : public test::ShippedSearchesTest {
 protected:
  void SetUp() override { SetUpImage(kImage); }

  const CarvedTypeRow* Row(const std::string& search, const std::string& type) const {
    for (const CarvedTypeRow& row : reports_.at(search).types.Rows())
      if (row.type_name == type) return &row;
    return nullptr;
  }
};

TEST_F(CarvedTypesTest, EachFileIsNamedCountedAndFiledAsItsStructureProves) {
  const std::string image = test::ReadFile(kImage);
  const std::vector<TypedFile> files = Manifest();
  ASSERT_GE(files.size(), 20u);
  RunAll();
  for (const TypedFile& file : files) {
    const std::string original = image.substr(file.offset, file.length);
    for (const std::string& search : file.searches) {
      SCOPED_TRACE(search + " " + file.name);
      const std::vector<Carved>& found = carved_[search];
      const auto carved =
          std::find_if(found.begin(), found.end(), [&](const Carved& c) { return c.content == original; });
      ASSERT_NE(carved, found.end()) << "carved whole";
      const fs::path& path = carved->path;
      EXPECT_EQ(path.parent_path().filename(), file.type);
      EXPECT_EQ(path.extension(), "." + file.type);
      if (search != "photo") {
        EXPECT_TRUE(path.filename().string().starts_with(file.type)) << path;
      }
    }
  }
  // Each type's row counts what went to its folders, in both passes.
  for (const auto& [search, found] : carved_) {
    std::map<std::string, std::uint64_t> filed;
    for (const Carved& c : found) ++filed[c.path.parent_path().filename().string()];
    for (const auto& [type, count] : filed) {
      const CarvedTypeRow* row = Row(search, type);
      ASSERT_NE(row, nullptr) << search << " has a row for " << type;
      EXPECT_EQ(row->files_found, count) << search << " " << type;
    }
  }
  // The types a signature alone gave the others keep only their own files.
  for (const auto& [search, type] : {std::pair{"photo", "ARW"}, {"signature", "ZIP"}, {"video", "OGV"}}) {
    const CarvedTypeRow* row = Row(search, type);
    ASSERT_NE(row, nullptr) << search << " " << type;
    EXPECT_EQ(row->files_found, 1u) << search << " " << type;
  }
}

}  // namespace
}  // namespace pellora
