// Carved files are named, counted and filed as what their structure proves them to be, on a card
// image of files whose signatures often say otherwise (tests/fixtures/make-carving-type-fixtures):
// raws among TIFFs, documents and packages among ZIPs, Ogg sound among Ogg videos.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

#include "app/carving_modes.hpp"
#include "support/scripted_ui.hpp"
#include "support/temp_dir.hpp"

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

struct Carved {
  fs::path path;  // below the search's folder: "General/DNG/GNDR00003.DNG"
  std::string content;
};

class CarvedTypesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_.definition_paths = MakeDefinitionPaths(PELLORA_BIN_DIR);
    ASSERT_TRUE(LoadPhotoDefinitions(app_.definition_paths.photo_general, "General", app_.photo_definitions).opened);
    ASSERT_TRUE(LoadPhotoDefinitions(app_.definition_paths.photo_advance, "Advance", app_.photo_definitions).opened);
    request_.range = {app_.devices.AttachDiskImage(kImage), 0, fs::file_size(kImage) / 512};
    request_.destination = dir_.Path();
    request_.thorough = true;
  }

  // The three searches, every type ticked and the Thorough pass on: what each wrote and counted.
  void RunAll() {
    reports_["photo"] = RunPhotoSearch(app_, request_);
    for (const auto& [mode, search] : {std::pair{SearchMode::kVideo, "video"}, {SearchMode::kSignature, "signature"}}) {
      const SignatureSearchKind kind = SignatureKindFor(app_.definition_paths, mode);
      TypeChecklist checklist;
      ASSERT_TRUE(FillTypeChecklist(kind.general_file, kind.advance_file, 0, checklist).opened);
      checklist.SetAll(true);
      reports_[search] = RunSignatureSearch(app_, kind, checklist, request_);
    }
    for (const auto& [search, report] : reports_) {
      ASSERT_FALSE(report.stopped) << search;
      for (const auto& entry : fs::recursive_directory_iterator(report.mode_folder))
        if (entry.is_regular_file())
          carved_[search].push_back({fs::relative(entry.path(), report.mode_folder), test::ReadFile(entry.path())});
    }
  }

  const CarvedTypeRow* Row(const std::string& search, const std::string& type) const {
    for (const CarvedTypeRow& row : reports_.at(search).types.Rows())
      if (row.type_name == type) return &row;
    return nullptr;
  }

  test::TempDir dir_;
  test::ScriptedUi ui_;
  Program app_{ui_};
  CarvingRequest request_;
  std::map<std::string, CarvingReport> reports_;
  std::map<std::string, std::vector<Carved>> carved_;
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
      if (search != "photo") EXPECT_TRUE(path.filename().string().starts_with(file.type)) << path;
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
