/*
 * Runs the two-pass signature search over a 256-sector medium. Ticked types from the general file
 * are carved into General in the first pass, and ticked types from the advance file into Omitted
 * in the Thorough pass. Numbering per type carries on across both passes and past files left by
 * earlier runs, and unticked types give nothing. SetUp writes both definition files and fills the
 * checklist; Run then builds the type table from that checklist and loads the ticked general
 * definitions before the passes run.
 */
#include "carving/signature_search.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "carving_fixture.hpp"

namespace pellora {
namespace {

using ::testing::ElementsAre;

// MP4 in both files, MOV only in the general file, OGV only in the advance file, MKV in both but
// left unticked.
class SignatureSearchTest : public test::CarvingFixture {
 protected:
  void SetUp() override {
    kind_ = {"Video", dir_ / "QELVideo.dll", dir_ / "QELVideoAdv.dll"};
    test::WriteFile(kind_.general_file, test::DefinitionEntry("MP4", 1048576, "6674797069736F6D", 5) +
                                            test::DefinitionEntry("MOV", 1048576, "6674797071742020", 5) +
                                            test::DefinitionEntry("MKV", 1048576, "1A45DFA3"));
    test::WriteFile(kind_.advance_file, test::DefinitionEntry("mp4", 1048576, "667479706D703431", 5) +
                                            test::DefinitionEntry("OGV", 1048576, "4F67675300", 1) +
                                            test::DefinitionEntry("MKV", 1048576, "1A45DFA3"));
    ASSERT_TRUE(FillTypeChecklist(kind_.general_file, kind_.advance_file, 0, checklist_).opened);
    checklist_.SortByExtension();
    checklist_.Find("MKV")->checked = false;
    // The medium is 256 sectors, the same range Run searches.
    MakeMedium(256);
  }
  std::filesystem::path VideoFolder() const { return root_ / "Pellora" / "Video Search"; }
  std::vector<std::string> Files() const {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(VideoFolder()))
      if (entry.is_regular_file()) files.push_back(std::filesystem::relative(entry.path(), VideoFolder()).string());
    std::sort(files.begin(), files.end());
    return files;
  }
  void Run(CarvingOptions options = {}) {
    // The table is rebuilt from the checklist on every Run, so Row reports only that run's counts.
    types_ = CarvedTypeTable::ForChecklist(checklist_);
    DefinitionSet general;
    ASSERT_TRUE(LoadSelectedDefinitions(checklist_, kind_.general_file, general).opened);
    const DefinitionLoad advance =
        RunSignaturePasses(Services(), Range(0, 256), VideoFolder(), kind_, checklist_, general, types_, options);
    EXPECT_TRUE(advance.opened);
  }
  const CarvedTypeRow& Row(std::string_view type) const {
    for (const CarvedTypeRow& row : types_.Rows())
      if (row.type_name == type) return row;
    // A missing row throws, so a type the table lacks fails the test instead of reading a row that
    // is not there.
    throw std::runtime_error("no row " + std::string(type));
  }

  SignatureSearchKind kind_;
  TypeChecklist checklist_;
  CarvedTypeTable types_{TypeRowMatch::kExact};
};

TEST_F(SignatureSearchTest, NumbersOfATypeCarryOnIntoTheThoroughPassAndUntickedTypesGiveNothing) {
  for (std::uint64_t sector : {10, 20, 30}) Put(sector, "6674797069736F6D", 5);  // MP4, general
  Put(40, "6674797071742020", 5);                                                // MOV, general
  Put(50, "1A45DFA3");                                                           // MKV, unticked
  for (std::uint64_t sector : {60, 70}) Put(sector, "667479706D703431", 5);      // MP4, advance
  Put(80, "4F67675300");                                                         // OGV, advance only
  // With two files per folder, the third general MP4 goes to MP4_001 with a _001 suffix. The
  // Thorough pass carries on at numbers 4 and 5 in Omitted/MP4, giving five MP4 files in all.
  Run({.files_per_folder = 2});
  EXPECT_THAT(Files(), ElementsAre("General/MOV/MOV00001.MOV", "General/MP4/MP400001.MP4", "General/MP4/MP400002.MP4",
                                   "General/MP4_001/MP400003_001.MP4", "Omitted/MP4/MP400004.MP4",
                                   "Omitted/MP4/MP400005.MP4", "Omitted/OGV/OGV00001.OGV"));
  // The MOV at sector 40 runs to sector 256: the MKV at 50 is unticked, and the later signatures
  // are not defined in the general file.
  EXPECT_EQ(test::ReadFile(VideoFolder() / "General/MOV/MOV00001.MOV"), Sectors(40, 256)) << "MKV does not end it";
  EXPECT_EQ(Row("MP4").files_found, 5u);
  EXPECT_EQ(Row("MP4").last_file_number, 5u);
  EXPECT_EQ(Row("MP4").last_file_name, "MP400005.MP4");
  // Index 1 is the Thorough pass, the only one that knows OGV.
  EXPECT_EQ(Row("OGV").files_per_pass[1], 1u);
  EXPECT_EQ(ui_.Events().front(), "recovered: MP4 MP400001.MP4");
  // The status ends on the last pass run, here the Thorough one.
  EXPECT_EQ(ui_.LastText(UiText::kStatus), "(Searching files based on:  Thorough Video Scanning Algorithm)");
}

TEST_F(SignatureSearchTest, ATypesNumbersGoOnAfterWhatEarlierRunsLeftInEitherPass) {
  const std::vector<std::string> earlier = {"General/MP4/MP400004.MP4", "Omitted/MP4_001/MP400009_001.MP4",
                                            "General/MOV/MOV00002.MOV", "General/MP4/MP4-notes.MP4"};
  for (const std::string& path : earlier) {
    std::filesystem::create_directories((VideoFolder() / path).parent_path());
    test::WriteFile(VideoFolder() / path, path);
  }
  Put(10, "6674797069736F6D", 5);  // MP4, general
  Put(20, "6674797071742020", 5);  // MOV, general
  Put(30, "667479706D703431", 5);  // MP4, advance
  Run();
  for (const std::string& path : earlier) EXPECT_EQ(test::ReadFile(VideoFolder() / path), path);
  // The general MP4 ends at sector 20, where the MOV begins.
  EXPECT_EQ(test::ReadFile(VideoFolder() / "General/MP4/MP400010.MP4"), Sectors(10, 20));
  EXPECT_EQ(test::ReadFile(VideoFolder() / "General/MOV/MOV00003.MOV"), Sectors(20, 256));
  EXPECT_EQ(test::ReadFile(VideoFolder() / "Omitted/MP4/MP400011.MP4"), Sectors(30, 256));
  EXPECT_EQ(Row("MP4").files_found, 2u) << "only this run's files are counted";
}

TEST_F(SignatureSearchTest, NoThoroughPassWhenTheAdvanceFileDefinesNoTickedType) {
  checklist_.Find("MP4")->checked = false;
  // That leaves MKV as the only type in the advance file, and it is unticked, so the Thorough pass
  // is skipped. The MP4 signature at sector 60 then gives nothing.
  checklist_.Find("OGV")->checked = false;
  Put(10, "6674797071742020", 5);
  Put(60, "667479706D703431", 5);
  Run();
  EXPECT_THAT(Files(), ElementsAre("General/MOV/MOV00001.MOV"));
  EXPECT_FALSE(std::filesystem::exists(VideoFolder() / "Omitted"));
  EXPECT_EQ(ui_.LastText(UiText::kStatus), "(Searching files based on:  General Video Recovery Procedure)");
}

}  // namespace
}  // namespace pellora
