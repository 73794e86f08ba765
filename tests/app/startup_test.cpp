/*
 * Tests start-up against a temporary folder that holds copies of the shipped definition files.
 * Each test can delete or overwrite some of those files before calling StartUp, then check the
 * messages shown through the scripted UI, the photo sets loaded and where the error log goes.
 * CommandLineLogPath and ErrorLogPath are also checked on their own: the first for trimming, the
 * second for how the log folder depends on the environment and the layout of the program's folder.
 */
#include "app/startup.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/scripted_ui.hpp"
#include "support/temp_dir.hpp"

namespace pellora {
namespace {

using ::testing::ElementsAre;

TEST(StartUp, CommandLineLogPathLosesBlanksAndOnePairOfQuotes) {
  struct Case {
    const char* line;
    const char* path;
  };
  // The last case shows that only the outer pair of quotes goes: "\"\"x.DMC\"\"" keeps its inner
  // quotes as "\"x.DMC\"".
  for (const Case c : {Case{"", ""}, Case{"  ", ""}, Case{" /cards/scan.DMC ", "/cards/scan.DMC"},
                       Case{"\"/my cards/scan.DMC\"", "/my cards/scan.DMC"}, Case{"  \"/a b.DMC\"  ", "/a b.DMC"},
                       Case{"\"\"x.DMC\"\"", "\"x.DMC\""}})
    EXPECT_EQ(CommandLineLogPath(c.line), c.path) << c.line;
}

class StartUpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Copies every definition file in order, so that one can be removed or replaced before StartUp
    // reads the folder.
    for (const auto& file : MakeDefinitionPaths(PELLORA_BIN_DIR).InOrder())
      std::filesystem::copy_file(file, dir_ / file.filename().string());
  }
  test::TempDir dir_;
  test::ScriptedUi ui_;
  Program app_{ui_};
};

TEST_F(StartUpTest, ReadsThePhotoSetsAndFixesTheErrorLogBesideTheProgram) {
  // The command line arrives split into words; they are joined with one space and lose the outer
  // quotes, giving "/cards/a b.DMC".
  ASSERT_TRUE(StartUp(app_, dir_.Path(), {"\"/cards/a", "b.DMC\""}));
  EXPECT_TRUE(ui_.Events().empty());
  EXPECT_FALSE(app_.photo_definitions.general.Empty());
  EXPECT_FALSE(app_.photo_definitions.advance.Empty());
  EXPECT_EQ(app_.definition_paths.video_advance, dir_ / "QELVideoAdv.dll");
  EXPECT_EQ(app_.reporter.LogPath(), dir_ / "Error_Log.txt");
  EXPECT_EQ(app_.command_line_log_path, "/cards/a b.DMC");
}

TEST_F(StartUpTest, TheFirstMissingFileEndsStartUpWithItsMessage) {
  // Two files are removed but only one message is expected, so start-up stops at the first file it
  // cannot open.
  std::filesystem::remove(dir_ / "QELVideo.dll");
  std::filesystem::remove(dir_ / "QELSigAdv.dll");
  EXPECT_FALSE(StartUp(app_, dir_.Path(), {}));
  EXPECT_THAT(ui_.Messages(), ElementsAre("Couldn't open source file: No such file or directory"));
  EXPECT_TRUE(app_.reporter.LogPath().empty());  // fixed only when all six open
}

TEST_F(StartUpTest, AMissingPhotoFileFailsBeforeAnythingElse) {
  std::filesystem::remove(dir_ / "QELExt2Adv.dll");
  EXPECT_FALSE(StartUp(app_, dir_.Path(), {}));
  EXPECT_THAT(ui_.Messages(), ElementsAre("Couldn't open source file: No such file or directory"));
}

TEST_F(StartUpTest, UnusableEntriesAreShownOnceAndStartUpGoesOn) {
  // Replaces the advance photo file with one entry that is rejected.
  test::WriteFile(dir_ / "QELExt2Adv.dll",
                  "Extension:.BAD\nMaximum Size:1\nSignature:FF\nPosition:0\nReserved:0\nDescription:x\n");
  ASSERT_TRUE(StartUp(app_, dir_.Path(), {}));
  ASSERT_EQ(ui_.Messages().size(), 1u);
  // The message names the file and the entry's number, and start-up still returns true.
  EXPECT_THAT(ui_.Messages()[0], ::testing::HasSubstr("\"QELExt2Adv.dll\", entry 1"));
  EXPECT_TRUE(app_.photo_definitions.advance.Empty());
}

TEST(ErrorLogPath, InstalledProgramLogsUnderTheStateFolder) {
  {
    const test::ScopedEnv state("XDG_STATE_HOME", "/var/tmp/state");
    EXPECT_EQ(ErrorLogPath("/nonexistent/bin"), "/var/tmp/state/pellora/Error_Log.txt");
  }
  // A relative XDG_STATE_HOME is not used, so the path falls back to HOME/.local/state.
  const test::ScopedEnv relative("XDG_STATE_HOME", "relative/ignored");
  const test::ScopedEnv home("HOME", "/home/someone");
  EXPECT_EQ(ErrorLogPath("/nonexistent/bin"), "/home/someone/.local/state/pellora/Error_Log.txt");

  // A bin folder that can be written (root's /usr/bin) is still the package's: nothing is left there.
  test::TempDir prefix;
  std::filesystem::create_directories(prefix / "bin");
  std::filesystem::create_directories(prefix / "share/pellora");
  test::WriteFile(prefix / "share/pellora/QELExt2.dll", "");
  EXPECT_EQ(ErrorLogPath(prefix / "bin"), "/home/someone/.local/state/pellora/Error_Log.txt");
  // A build or an unpacked copy keeps its log beside the program and its definition files.
  test::WriteFile(prefix / "bin/QELExt2.dll", "");
  EXPECT_EQ(ErrorLogPath(prefix / "bin"), prefix / "bin/Error_Log.txt");
}

}  // namespace
}  // namespace pellora
