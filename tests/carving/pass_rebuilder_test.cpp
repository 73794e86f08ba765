// The carving pass keeps a cluster index as it reads, and hands the files a rebuilder claims to it
// once the whole range is read.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "carving/carving_engine.hpp"
#include "carving_fixture.hpp"

namespace pellora {
namespace {

using ::testing::ElementsAre;

// Claims the AAA files; sees the index and the files; writes each claimed file anew.
class RecordingRebuilder final : public PassRebuilder {
 public:
  bool Claims(const FileType1& definition, std::span<const std::byte> head) override {
    EXPECT_GE(head.size(), 512u);
    if (definition.TypeName() != "AAA") return false;
    if (++claims == stop_at_claim && stop != nullptr) stop->Request();
    return true;
  }
  bool Rebuild(ClusterIndex& index, Source&, std::span<CarvedFile> files, RunStop&) override {
    ++calls;
    geometry = index.Geometry();
    starts = index.FileStarts().size();
    for (CarvedFile& file : files) {
      seen.push_back(file.name + " at " + std::to_string(file.start) + " of " + std::to_string(file.length));
      file.verdict.kind = VerdictKind::kWhole;
    }
    return true;
  }
  int calls = 0;
  int claims = 0;
  int stop_at_claim = 0;
  RunStop* stop = nullptr;
  ClusterGeometry geometry;
  std::size_t starts = 0;
  std::vector<std::string> seen;
};

class PassRebuilderTest : public test::CarvingFixture {
 protected:
  void RunPasses(int passes) {
    CarvingStyle style;
    style.name_prefix = {"GNDR", "THDR"};
    CarvingEngine engine(Services(), Range(0, 4096), style, types_, ModeFolder());
    ClusterIndexSetup setup;
    // Every known type: also CCC, which this search does not carve.
    setup.known_types = test::Definitions(test::DefinitionEntry("AAA", 1 << 20, "A1A2A3A4") +
                                          test::DefinitionEntry("BBB", 1 << 20, "B1B2B3B4") +
                                          test::DefinitionEntry("CCC", 1 << 20, "C1C2C3C4"));
    engine.KeepClusterIndex(std::move(setup));
    engine.AddRebuilder(rebuilder_);
    const DefinitionSet carving = test::Definitions(test::DefinitionEntry("AAA", 1 << 20, "A1A2A3A4") +
                                                    test::DefinitionEntry("BBB", 1 << 20, "B1B2B3B4"));
    for (int pass = 0; pass < passes; ++pass) {
      engine.RunPass(pass == 0 ? CarvingPass::kGeneral : CarvingPass::kThorough, carving);
      if (pass == 0) index_starts_ = engine.Index() ? engine.Index()->FileStarts().size() : 0;
    }
  }

  CarvedTypeTable types_{TypeRowMatch::kPrefix};
  RecordingRebuilder rebuilder_;
  std::size_t index_starts_ = 0;
};

TEST_F(PassRebuilderTest, ClaimedFilesWaitForTheEndOfThePassAndTheIndexKnowsEveryStart) {
  MakeMedium(4096);
  // Files on 16 KiB clusters, 4 KiB into the range.
  for (const std::uint64_t cluster : {1, 3, 10, 40, 41, 77, 100}) {
    const char* signature = cluster == 3 ? "B1B2B3B4" : cluster == 40 ? "C1C2C3C4" : "A1A2A3A4";
    Put(8 + cluster * 32, signature);
  }
  RunPasses(1);
  ASSERT_EQ(rebuilder_.calls, 1);
  EXPECT_EQ(rebuilder_.geometry.cluster_bytes, 16384u);
  EXPECT_EQ(rebuilder_.geometry.origin, 4096u);
  EXPECT_EQ(rebuilder_.starts, 7u);
  // In medium order, with where each begins and what was written of it (up to the next start of
  // a carved type: CCC starts no file here).
  EXPECT_THAT(rebuilder_.seen, ElementsAre("GNDR00001.AAA at 20480 of 32768", "GNDR00003.AAA at 167936 of 507904",
                                           "GNDR00004.AAA at 675840 of 589824", "GNDR00005.AAA at 1265664 of 376832",
                                           "GNDR00006.AAA at 1642496 of 454656"));
  // BBB was reported when it ended; the AAA files once the rebuilder was done with them.
  EXPECT_THAT(ui_.Events(),
              ElementsAre("thumbnail: GNDR00002.BBB", "thumbnail: GNDR00001.AAA", "thumbnail: GNDR00003.AAA",
                          "thumbnail: GNDR00004.AAA", "thumbnail: GNDR00005.AAA", "thumbnail: GNDR00006.AAA"));
  EXPECT_EQ(types_.Rows()[0].files_found, 5u);
}

TEST_F(PassRebuilderTest, TheIndexIsBuiltOnceForEveryPass) {
  MakeMedium(4096);
  Put(8, "A1A2A3A4");
  RunPasses(2);
  EXPECT_EQ(rebuilder_.calls, 2);  // one hand-over per pass, over the one index
  EXPECT_EQ(index_starts_, 1u);
  EXPECT_EQ(rebuilder_.starts, 1u);
}

TEST_F(PassRebuilderTest, AStoppedPassRebuildsNothingAndStillReportsWhatItWrote) {
  MakeMedium(4096);
  Put(8 + 32, "A1A2A3A4");
  Put(8 + 3 * 32, "B1B2B3B4");
  Put(8 + 10 * 32, "A1A2A3A4");
  rebuilder_.stop = &stop_;
  rebuilder_.stop_at_claim = 2;
  RunPasses(1);
  EXPECT_EQ(rebuilder_.calls, 0);
  EXPECT_THAT(ui_.Events(),
              ElementsAre("thumbnail: GNDR00002.BBB", "thumbnail: GNDR00001.AAA", "thumbnail: GNDR00003.AAA"));
}

}  // namespace
}  // namespace pellora
