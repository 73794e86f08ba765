// The rules around the log buttons of the Basic and Deep windows.
#include "recoverylog/log_session.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/product.hpp"
#include "common/ui.hpp"
#include "found/fat_volumes.hpp"
#include "recoverylog/log_messages.hpp"
#include "support/scripted_ui.hpp"
#include "support/temp_dir.hpp"

namespace pellora {
namespace {

TEST(RecoveryLogSession, ButtonsAndExitPromptFollowTheResults) {
  test::ScriptedUi ui;
  AppState app(ui);
  // Nothing scanned: nothing to save, a log may be loaded, no question on leaving.
  EXPECT_FALSE(SaveLogAllowed(app));
  EXPECT_TRUE(LoadLogAllowed(app));
  EXPECT_FALSE(AsksToSaveLogOnExit(app, false));

  app.results.AddFolderNode(app.results.RootItem(), "DCIM", 3, 0, 0, 0, false, 0);
  app.volumes = std::make_unique<FatFoundVolumes>("", PartitionParams{}, FileSystemParams{});
  EXPECT_TRUE(SaveLogAllowed(app));
  EXPECT_FALSE(LoadLogAllowed(app));
  EXPECT_TRUE(AsksToSaveLogOnExit(app, false));
  EXPECT_FALSE(AsksToSaveLogOnExit(app, true));
  EXPECT_EQ(ui.Messages(),
            (std::vector<std::string>{std::string(kSaveLogNothingScanned), std::string(kLoadLogAfterScan)}));
}

// "Save Log" into a folder that is not there: the person is told what failed and where.
TEST(RecoveryLogSession, AFailedSaveSaysWhatAndWhere) {
  test::TempDir dir;
  test::ScriptedUi ui;
  AppState app(ui);
  app.results.AddFolderNode(app.results.RootItem(), "DCIM", 3, 0, 0, 0, false, 0);
  app.volumes = std::make_unique<FatFoundVolumes>("", PartitionParams{}, FileSystemParams{});
  const std::filesystem::path path = dir / "gone" / "card.DMC";
  EXPECT_FALSE(SaveRecoveryLog(app, path));
  ASSERT_EQ(ui.Messages().size(), 1u);
  EXPECT_THAT(ui.Messages()[0], ::testing::StartsWith("The Recovery scanning Log (index of recovered files and "
                                                      "folders) could not be saved as \"" +
                                                      path.string() + "\"."));
  EXPECT_THAT(ui.Messages()[0], ::testing::HasSubstr("the folder \"" + (dir / "gone").string() + "\" does not exist"));
}

// The texts that name the product name this one.
TEST(RecoveryLogSession, TextsNameThisProduct) {
  for (const std::string_view text : {kWholeDiskPromptText, kSaveLogOnExitQuestion, kLoadLogWhileScanning,
                                      kLoadLogAfterScan, kSwitchToDeepQuestion, kSwitchToBasicQuestion})
    EXPECT_NE(text.find(std::string(" of ") + std::string(kProductName)), std::string_view::npos) << text;
}

}  // namespace
}  // namespace pellora
