/*
 * Tests how StartMode answers a mode button and which end message a search shows. The fixture
 * makes work look busy by starting a worker on a slot that blocks on a latch until Release. The
 * StartMode tests show which modes reset the validated-partition counters, clear the command line
 * log, or are ignored. The end-message tests cover the text per mode, found and stopped, the Scan
 * Card line added when nothing was found, and the once-per-search hold on the Basic "completed"
 * text.
 */
#include "app/modes.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <latch>

#include "support/scripted_ui.hpp"

namespace pellora {
namespace {

using ::testing::ElementsAre;

class ModesTest : public ::testing::Test {
 protected:
  // Occupies a worker slot until the test releases it.
  void Occupy(WorkerSlot& slot) {
    // The worker returns only after Release, so the slot counts as running until then.
    slot.Start([this](std::stop_token) { release_.wait(); });
  }
  void Release() { release_.count_down(); }

  test::ScriptedUi ui_;
  std::latch release_{1};  // outlives app_, whose slots join their workers
  Program app_{ui_};
};

TEST_F(ModesTest, BasicAndDeepStartFromResetCountersTheCarvingModesDoNot) {
  for (SearchMode mode : {SearchMode::kBasic, SearchMode::kDeep}) {
    // Both counters are raised again on each pass, so the reset checked below is seen for each
    // mode.
    app_.read_guard.CountValidatedPartition(SearchMode::kBasic);
    app_.read_guard.CountValidatedPartition(SearchMode::kDeep);
    EXPECT_EQ(StartMode(app_, mode), StartModeOutcome::kLoadDrives);
    EXPECT_EQ(app_.mode.Get(), mode);
    EXPECT_EQ(app_.read_guard.BasicValidated(), 0u);
    EXPECT_EQ(app_.read_guard.DeepValidated(), 0u);
  }
  // One Basic count that the three carving starts must leave at 1.
  app_.read_guard.CountValidatedPartition(SearchMode::kBasic);
  for (SearchMode mode : {SearchMode::kPhoto, SearchMode::kVideo, SearchMode::kSignature}) {
    EXPECT_EQ(StartMode(app_, mode), StartModeOutcome::kLoadDrives);
    EXPECT_EQ(app_.read_guard.BasicValidated(), 1u);
  }
}

TEST_F(ModesTest, StartingAModeClearsTheCommandLineLog) {
  app_.command_line_log_path = "/cards/scan.DMC";
  StartMode(app_, SearchMode::kPhoto);
  EXPECT_TRUE(app_.command_line_log_path.empty());
}

TEST_F(ModesTest, ModeButtonsAreIgnoredWhileASearchRuns) {
  app_.mode.Set(SearchMode::kPhoto);
  Occupy(app_.search);
  // A running search makes StartMode do nothing, not even change the mode.
  EXPECT_EQ(StartMode(app_, SearchMode::kBasic), StartModeOutcome::kIgnored);
  EXPECT_EQ(app_.mode.Get(), SearchMode::kPhoto);
  Release();
  // Join waits for the released worker, so the slot is free before the next start.
  app_.search.Join();
  EXPECT_EQ(StartMode(app_, SearchMode::kBasic), StartModeOutcome::kLoadDrives);
}

TEST_F(ModesTest, SecondClickWhileDrivesLoadStartsNothingNew) {
  EXPECT_EQ(StartMode(app_, SearchMode::kBasic), StartModeOutcome::kLoadDrives);
  // The occupied slot stands in for the load the first start asked for.
  Occupy(app_.drive_loading);
  app_.command_line_log_path = "kept";
  // With drives still loading, the click only sets the mode and leaves the command line log alone,
  // unlike a full start.
  EXPECT_EQ(StartMode(app_, SearchMode::kDeep), StartModeOutcome::kModeSet);
  EXPECT_EQ(app_.mode.Get(), SearchMode::kDeep);
  EXPECT_EQ(app_.command_line_log_path, "kept");
  EXPECT_FALSE(app_.drive_loading.Start([](std::stop_token) {}));  // one worker of a kind at a time
  // The worker returns, and app_ joins it when the test ends.
  Release();
}

TEST(EndMessage, TextByModeResultAndStop) {
  struct Case {
    SearchMode mode;
    bool found;
    bool stopped;
    const char* text;
  };
  // For Basic and Deep, nothing found wins over stopped: Basic with found false and stopped true
  // says "not possible". The carving modes' text depends on stopped alone, as the Signature row
  // with found true shows.
  const std::vector<Case> cases = {
      {SearchMode::kBasic, true, false,
       "Recovery is completed in Basic Search Mode, use other search mode to recover your data."},
      {SearchMode::kBasic, true, true,
       "Recovery is stopped in Basic Search Mode, use other search mode to recover your data."},
      {SearchMode::kBasic, false, true,
       "Recovery is not possible in Basic Search Mode, use other search mode to recover your data."},
      {SearchMode::kDeep, true, false,
       "Recovery is completed in Deep Search Mode, use other search mode to recover your data."},
      {SearchMode::kDeep, false, false,
       "Recovery is not possible in Deep Search Mode, use other search mode to recover your data."},
      {SearchMode::kPhoto, false, true, "Searching of files in specified disk sectors is stopped."},
      {SearchMode::kVideo, false, false, "Searching of files in specified disk sectors is completed."},
      {SearchMode::kSignature, true, false, "Searching of files in specified disk sectors is completed."},
  };
  for (const Case& c : cases) EXPECT_EQ(EndMessageText(c.mode, {.found = c.found, .stopped = c.stopped}), c.text);
}

// A search that ends with nothing found says, beside its own text, which road to take next; one that
// found something or was stopped does not.
TEST_F(ModesTest, AnEndWithNothingFoundNamesScanCardBesideItsOwnText) {
  struct Case {
    SearchMode mode;
    bool found;
    bool stopped;
    bool next_road;
  };
  // The next road is expected exactly when found and stopped are both false.
  const std::vector<Case> cases = {
      {SearchMode::kBasic, false, false, true},     {SearchMode::kDeep, false, false, true},
      {SearchMode::kPhoto, false, false, true},     {SearchMode::kVideo, false, false, true},
      {SearchMode::kSignature, false, false, true}, {SearchMode::kBasic, true, false, false},
      {SearchMode::kPhoto, true, false, false},     {SearchMode::kDeep, false, true, false},
      {SearchMode::kVideo, false, true, false},
  };
  for (const Case& c : cases) {
    app_.mode.Set(c.mode);
    // A fresh run each pass, so the Basic hold on a repeated end message never drops a case.
    BeginSearchRun(app_);
    ShowEndMessage(app_, {.found = c.found, .stopped = c.stopped}, "1 area could not be read.");
    const std::string own = EndMessageText(c.mode, {.found = c.found, .stopped = c.stopped});
    const std::string next = c.next_road ? "\n\nScan Card tries every way, including formatted cards." : "";
    ASSERT_FALSE(ui_.Events().empty());
    // The layout is the mode's own text, then the Scan Card line when due, then the extra text
    // after a blank line.
    EXPECT_EQ(ui_.Events().back(), "end: " + own + next + "\n\n1 area could not be read.")
        << SearchModeLabel(c.mode) << " found " << c.found << " stopped " << c.stopped;
  }
}

TEST_F(ModesTest, BasicEndMessageIsShownOncePerSearch) {
  app_.mode.Set(SearchMode::kBasic);
  BeginSearchRun(app_);
  ShowEndMessage(app_, {.found = true});
  // This second "completed" in one search is held back and adds no event.
  ShowEndMessage(app_, {.found = true});
  ShowEndMessage(app_, {.found = false});  // "not possible" is not held back
  BeginSearchRun(app_);
  // The call below passes only found, so this flag on app_ is what turns its text into "stopped".
  app_.stopped = true;
  ShowEndMessage(app_, {.found = true});
  EXPECT_THAT(
      ui_.Events(),
      ElementsAre("end: Recovery is completed in Basic Search Mode, use other search mode to recover your data.",
                  "end: Recovery is not possible in Basic Search Mode, use other search mode to recover your "
                  "data.\n\nScan Card tries every way, including formatted cards.",
                  "end: Recovery is stopped in Basic Search Mode, use other search mode to recover your data."));
}

}  // namespace
}  // namespace pellora
