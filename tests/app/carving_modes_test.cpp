/*
 * Tests the Photo and signature carving runs against a disk image or a faulty device, with a
 * scripted UI standing in for the window. The fixture builds a 2048-sector image with the
 * definition's four signature bytes at sector 100, attaches it, and sets the temporary folder as
 * destination, Photo mode and one General definition. Each test calls RunPhotoSearch or
 * RunSignatureSearch and checks the returned CarvingReport, the files written under the
 * destination, and the events and messages the scripted UI recorded, in order.
 */
#include "app/carving_modes.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/search_selection.hpp"
#include "support/faulty_source.hpp"
#include "support/scripted_ui.hpp"
#include "support/temp_dir.hpp"

namespace pellora {
namespace {

using ::testing::ElementsAre;

class CarvingModesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // 2048 sectors of 512 bytes, which is exactly the 0 to 2048 range the request covers below.
    auto bytes = test::PatternBytes(2048 * 512);
    const std::uint8_t jpeg[] = {0xFF, 0xD8, 0xFF, 0xE0};
    // Offset 100 * 512 = 51200 is the first byte of sector 100, and these bytes equal the
    // definition's Signature, so one file is carved from there.
    for (std::size_t i = 0; i < 4; ++i) bytes[100 * 512 + i] = static_cast<std::byte>(jpeg[i]);
    test::WriteBytes(dir_ / "card.img", bytes);
    request_.range = {app_.devices.AttachDiskImage(dir_ / "card.img"), 0, 2048};
    request_.destination = dir_.Path();
    app_.mode.Set(SearchMode::kPhoto);
    // The only definition, in the General group, so the first carved file lands under General/JPG
    // as GNDR00001.JPG.
    app_.photo_definitions.general.Add(
        ParseDefinitionEntry("Extension:.JPG", "Maximum Size:67108864", "Signature:FFD8FFE0", "Position:1"));
  }
  test::TempDir dir_;
  test::ScriptedUi ui_;
  Program app_{ui_};
  CarvingRequest request_;
};

TEST_F(CarvingModesTest, PhotoSearchWritesUnderPelloraAndEndsWithTheEndMessage) {
  const CarvingReport report = RunPhotoSearch(app_, request_);
  EXPECT_TRUE(report.started);
  EXPECT_FALSE(report.stopped);
  EXPECT_EQ(report.mode_folder, dir_ / "Pellora" / "Photo Search");
  EXPECT_TRUE(std::filesystem::exists(report.mode_folder / "General/JPG/GNDR00001.JPG"));
  EXPECT_THAT(ui_.Events(), ElementsAre("thumbnail: GNDR00001.JPG",
                                        "end: Searching of files in specified disk sectors is completed."));
  EXPECT_EQ(ui_.LastText(UiText::kHint), kCarvingFinishHint);
}

TEST_F(CarvingModesTest, AStoppedSearchSaysSoAndTheNextStartsUnstopped) {
  request_.range.end_sector = 2048 + kQuietFailureSectors;      // so that the failing read is asked about
  std::filesystem::remove(dir_ / "card.img");                   // the card is pulled out
  const CarvingReport report = RunPhotoSearch(app_, request_);  // media-removed: Cancel
  EXPECT_TRUE(report.stopped);
  EXPECT_THAT(ui_.Events(),
              ElementsAre("media-removed", "end: Searching of files in specified disk sectors is stopped."));
  // The copy keeps the destination and the device of the stopped run.
  CarvingRequest empty = request_;
  empty.range.end_sector = empty.range.start_sector;  // nothing to read: the next search ends at once
  // The stop of the previous run must not carry over: a second run on the same Program reports
  // stopped as false.
  EXPECT_FALSE(RunPhotoSearch(app_, empty).stopped);
}

// A card whose second half gives read errors: the search goes on past them, finds what lies before,
// and ends saying what it could not read; the error log holds the area.
TEST_F(CarvingModesTest, AnEndThatCouldNotReadEverythingSaysHowMuchAndLogsWhere) {
  auto bytes = std::make_shared<std::vector<std::byte>>(test::PatternBytes(2048 * 512));
  const std::uint8_t jpeg[] = {0xFF, 0xD8, 0xFF, 0xE0};
  for (std::size_t i = 0; i < 4; ++i) (*bytes)[100 * 512 + i] = static_cast<std::byte>(jpeg[i]);
  auto plan = std::make_shared<test::FaultPlan>();
  // The area is 1024 to 2048, end excluded: 1024 sectors * 512 = 524288 bytes, the 0.5 MB of the
  // end message, logged as sectors 1024 to 2047. Sector 100 lies before it, so the file is still
  // carved.
  plan->bad_sectors = {{1024, 2048}};
  test::AddFaultyDevice(app_.devices, "\\\\.\\PhysicalDrive7", bytes, plan);
  request_.range = {"\\\\.\\PhysicalDrive7", 0, 2048};
  app_.reporter.SetLogPath(dir_ / "Error_Log.txt");
  const CarvingReport report = RunPhotoSearch(app_, request_);
  EXPECT_FALSE(report.stopped);
  EXPECT_EQ(report.unreadable.areas, (std::vector<UnreadableArea>{{1024, 2048}}));
  EXPECT_THAT(ui_.Events(), ElementsAre("thumbnail: GNDR00001.JPG",
                                        "end: Searching of files in specified disk sectors is completed.\n\n"
                                        "0.5 MB could not be read (1 area)."));
  const std::string log = test::ReadFile(dir_ / "Error_Log.txt");
  std::string text;  // UTF-16LE after the mark; the entry is plain ASCII
  // Starting at 2 skips the mark, and taking every second byte keeps the low byte of each UTF-16
  // unit, which holds the whole character only for ASCII text.
  for (std::size_t i = 2; i < log.size(); i += 2) text += log[i];
  EXPECT_THAT(text, ::testing::HasSubstr("sectors 1024 to 2047 of \\\\.\\PhysicalDrive7 could not be read (0.5 MB)"));
}

TEST_F(CarvingModesTest, ChecksBeforeAndAtTheStartOfTheWorker) {
  request_.destination = dir_ / "missing";
  EXPECT_FALSE(RunPhotoSearch(app_, request_).started);
  request_.destination = dir_.Path();
  // Start 2048 with end 2048 is refused only once the run has begun, so started stays true while
  // the second message below is shown.
  request_.range.start_sector = 2048;
  EXPECT_TRUE(RunPhotoSearch(app_, request_).started);
  TypeChecklist nothing_ticked;
  // The only type is unticked, so the signature search refuses before starting.
  nothing_ticked.Insert(0, {"MP4", "MPEG-4 video", false});
  EXPECT_FALSE(
      RunSignatureSearch(app_, SignatureKindFor(app_.definition_paths, SearchMode::kVideo), nothing_ticked, request_)
          .started);
  // The three refusals in the order the checks ran: missing folder, empty range, nothing ticked.
  EXPECT_THAT(ui_.Messages(), ElementsAre(std::string(kDestinationMissingText), std::string(kEndNotAfterStartText),
                                          std::string(kNoTypeTickedText)));
}

}  // namespace
}  // namespace pellora
