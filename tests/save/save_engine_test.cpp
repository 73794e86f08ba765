// The save engine over FAT volumes made by mkfs.fat and mtools: what it writes, where, and how it
// stops.

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include "common/output_file.hpp"
#include "common/text.hpp"
#include "found/fat_volumes.hpp"
#include "save/checked_tree_saving.hpp"
#include "save/destination_check.hpp"
#include "save/save_run.hpp"
#include "save/save_worker.hpp"
#include "save/selection_count.hpp"
#include "save_fixture.hpp"
#include "search/file_list_filler.hpp"
#include "support/faulty_source.hpp"
#include "support/memory_disk.hpp"
#include "support/recording_launcher.hpp"
#include "support/temp_dir.hpp"

namespace pellora {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;
using ::testing::UnorderedElementsAre;

std::string Content(std::size_t size, char seed) {
  std::string text(size, '\0');
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>(seed + static_cast<char>(i % 251));
  return text;
}

// Every file and folder below a folder, as relative paths ("a/", "a/b.txt").
std::vector<std::string> Listing(const fs::path& root) {
  std::vector<std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string path = fs::relative(entry.path(), root).string();
    entries.push_back(entry.is_directory() ? path + "/" : path);
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

// A long name keeps to this system's limits, not another's: 255 bytes are saved as they are, more
// bytes (here 126 two-byte letters and ".txt", 130 characters in all) take the 8.3 name.
TEST(SaveEngine, LongNamesKeepToThisSystemsLimits) {
  test::TempDir dir;
  test::FatImage image(dir / "v.img", 32, 1, 40);
  const std::string fits = std::string(251, 'a') + ".txt";  // 255 bytes
  std::string too_long;
  for (int i = 0; i < 126; ++i) too_long += "\xC3\xA9";
  too_long += ".txt";  // 256 bytes, 130 characters
  image.Mkdir("F");
  image.Put("F/" + fits, "fits");
  test::WriteFile(dir / "content", "too long");
  test::Shell("LC_ALL=C.UTF-8 mcopy -m -i '" + image.Path().string() + "' '" + (dir / "content").string() + "' '::F/" +
              too_long + "'");
  test::Recovered recovered(image.Path(), "FAT32");

  const fs::path base = dir / "out";
  ASSERT_TRUE(recovered.SaveAll(base));
  std::string short_name;
  for (const FileListRow& row : FileLines(recovered.app, recovered.Folder("F")))
    if (row.name == too_long) short_name = row.short_name;
  ASSERT_FALSE(short_name.empty());
  EXPECT_THAT(Listing(base / "F"), UnorderedElementsAre(fits, short_name));
  EXPECT_EQ(test::ReadFile(base / "F" / fits), "fits");
  EXPECT_EQ(test::ReadFile(base / "F" / short_name), "too long");
  EXPECT_THAT(recovered.ui.Events(), Not(Contains(StartsWith("long path"))));
}

// The wall-clock time of a file's modification time, as this machine's clock shows it.
std::string LocalModificationTime(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return "missing";
  std::tm local{};
  localtime_r(&info.st_mtime, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

// "Keep the original dates": files take the write time of their entry, folders the time of theirs,
// read as the local time a camera writes; off by default, when both are the time of saving. mtools
// is the oracle of the folder's entry (it shows minutes).
TEST(SaveEngine, KeepingTheOriginalDates) {
  test::TempDir dir;
  test::FatImage image(dir / "v.img", 32, 1, 40);
  image.Mkdir("F");
  image.Put("F/a.txt", "a");  // written 2026-07-01 10:00:00
  image.Put("b.txt", "b");
  const std::string listing = test::Shell("mdir -i '" + image.Path().string() + "' ::");
  // "F            <DIR>     2026-07-02  13:46": the date, then the time with its hour unpadded.
  const std::size_t line = listing.find("\nF ");
  const std::size_t dir_mark = listing.find("<DIR>", line);
  ASSERT_TRUE(line != std::string::npos && dir_mark != std::string::npos) << listing;
  std::istringstream fields(listing.substr(dir_mark + 5));
  std::string folder_date;
  std::string clock;
  fields >> folder_date >> clock;
  const std::string folder_minute = (clock.size() == 4 ? "0" : "") + clock;

  for (const bool keep : {false, true}) {
    test::Recovered recovered(image.Path(), "FAT32");
    const fs::path out = dir / (keep ? "kept" : "now");
    const std::time_t before = std::time(nullptr);
    recovered.app.save.keep_dates = keep;
    ASSERT_TRUE(recovered.SaveAll(out));
    ASSERT_EQ(test::ReadFile(out / "F" / "a.txt"), "a");
    if (keep) {
      EXPECT_EQ(LocalModificationTime(out / "F" / "a.txt"), "2026-07-01 10:00:00");
      EXPECT_EQ(LocalModificationTime(out / "b.txt"), "2026-07-01 10:00:00");
      const std::string folder = LocalModificationTime(out / "F");
      EXPECT_EQ(folder.substr(0, 10), folder_date);
      EXPECT_EQ(folder.substr(11, 5), folder_minute);
    } else {
      for (const fs::path& saved : {out / "F" / "a.txt", out / "F", out / "b.txt"}) {
        struct stat info {};
        ASSERT_EQ(::stat(saved.c_str(), &info), 0) << saved;
        EXPECT_GE(info.st_mtime, before - 1) << saved;
      }
    }
  }

  // Selected lines of the file list keep theirs too.
  test::Recovered recovered(image.Path(), "FAT32");
  recovered.app.save.keep_dates = true;
  const std::vector<FileListRow> rows = FileLines(recovered.app, recovered.Folder("F"));
  ASSERT_TRUE(recovered.Save({.source = SaveSource::kSelectedRows, .rows = rows, .destination = dir / "rows"}));
  EXPECT_EQ(LocalModificationTime(dir / "rows" / "a.txt"), "2026-07-01 10:00:00");
}

// A volume of 4 KiB clusters whose first file is read in several pieces.
struct ThreeFiles {
  test::TempDir dir;
  test::FatImage image{dir / "v.img", 32, 8, 300};
  std::string big = Content(3 << 20, 'a');
  ThreeFiles() {
    image.Put("big.bin", big);
    image.Put("next.bin", Content(100000, 'n'));
    image.Put("last.bin", Content(5000, 'l'));
  }
};

// Skip and Stop both cut the file being written: what it got is kept, but never under its own name.
TEST(SaveEngine, SkipEndsOneFileAndStopEndsTheRunBothSettingThePartialFileAside) {
  ThreeFiles three;
  for (const SaveButton button : {SaveButton::kSkip, SaveButton::kStop}) {
    test::Recovered recovered(three.image.Path(), "FAT32");
    recovered.ui.OnSaveProgress([button](const SaveProgress& p) {
      return p.file_name == "big.bin" && p.file_written >= (1u << 20) ? button : SaveButton::kNone;
    });
    const fs::path out = three.dir / (button == SaveButton::kSkip ? "skipped" : "stopped");
    ASSERT_TRUE(recovered.SaveAll(out));
    EXPECT_FALSE(fs::exists(out / "big.bin"));
    const std::string partial = test::ReadFile(out / "big (incomplete).bin");
    EXPECT_EQ(partial.size(), 1u << 20);
    EXPECT_EQ(partial, three.big.substr(0, 1 << 20));
    const SaveState& state = recovered.app.save;
    EXPECT_EQ(state.counters.files_incomplete, 1u);
    // The partial file is not counted as saved.
    if (button == SaveButton::kSkip) {
      EXPECT_EQ(state.end, SaveEnd::kCompleted);
      EXPECT_EQ(test::ReadFile(out / "next.bin"), Content(100000, 'n'));
      EXPECT_EQ(test::ReadFile(out / "last.bin"), Content(5000, 'l'));
      EXPECT_EQ(state.counters.files_saved, 2u);
    } else {
      EXPECT_EQ(state.end, SaveEnd::kStopped);
      EXPECT_THAT(Listing(out), ElementsAre("ZYD_Miscellaneous/", "big (incomplete).bin"));
      EXPECT_EQ(state.counters.files_saved, 0u);
      // The two files after it were never reached: counted, so that the counts add up.
      EXPECT_EQ(FilesNotReached(state.counters), 2u);
    }
    // Neither says "saved successfully": the summary ends naming the partial file.
    EXPECT_THAT(recovered.ui.Events(), Not(Contains(StartsWith("save completed"))));
    ASSERT_EQ(state.unsaved.size(), 1u);
    EXPECT_EQ(recovered.ui.LastText(UiText::kSaveTotals), "( incomplete : " + (out / "big (incomplete).bin").string() +
                                                              " - 1048576 of " + std::to_string(three.big.size()) +
                                                              " bytes written; kept as \"big (incomplete).bin\" )");
    EXPECT_FALSE(state.skip);
  }
}

TEST(SaveEngine, StopWhileCountingWritesNothing) {
  ThreeFiles three;
  test::Recovered recovered(three.image.Path(), "FAT32");
  recovered.ui.OnSaveProgress(
      [](const SaveProgress& p) { return p.phase == SavePhase::kCounting ? SaveButton::kStop : SaveButton::kNone; });
  ASSERT_TRUE(recovered.SaveAll(three.dir / "out"));
  EXPECT_EQ(recovered.app.save.end, SaveEnd::kCountStopped);
  EXPECT_THAT(Listing(three.dir / "out"), IsEmpty());
  EXPECT_THAT(recovered.ui.Events(), Not(Contains(StartsWith("save completed"))));
}

TEST(SaveEngine, CountsAndTheSavingWindowAgree) {
  ThreeFiles three;
  three.image.Mkdir("A");
  three.image.Mkdir("A/B");
  three.image.Put("A/B/deep.txt", "deep");
  three.image.Mkdir("C");
  three.image.Put("C/c.txt", "c");
  test::Recovered recovered(three.image.Path(), "FAT32");
  ResultTree& tree = recovered.app.results.tree;
  tree.SetChecked(recovered.Folder("A/B"), true);  // A becomes partly ticked
  ASSERT_TRUE(recovered.Save({.source = SaveSource::kCheckedTree, .rows = {}, .destination = three.dir / "out"}));
  EXPECT_THAT(Listing(three.dir / "out"), ElementsAre("A/", "A/B/", "A/B/deep.txt"));
  const SaveCounters& c = recovered.app.save.counters;
  EXPECT_EQ(c.files_selected, 1u);
  EXPECT_EQ(c.folders_selected, 2u);  // the partly ticked A counts as a folder, as the save counts it
  EXPECT_EQ(c.files_saved, 1u);
  EXPECT_EQ(c.folders_saved, 2u);
  EXPECT_EQ(recovered.ui.LastText(UiText::kSaveTotals),
            "Saved whole: 1 of 1 files, 2 of 2 folders. Damaged: 0. Incomplete: 0. Not saved: 0.");
  const auto reports = recovered.ui.SaveReports();
  ASSERT_FALSE(reports.empty());
  const SaveProgress& last = reports.back();
  EXPECT_EQ(last.file_name, "deep.txt");
  EXPECT_EQ(last.file_written, 4u);
  EXPECT_EQ(last.file_size, 4u);
  EXPECT_EQ(last.files_done, 1u);
  EXPECT_EQ(last.files_selected, 1u);
  EXPECT_EQ(last.folders_selected, 2u);
}

// Files of the file list and a folder row: the files go into the destination itself, the folder
// with everything below it where it stands in the tree.
TEST(SaveEngine, SelectedRowsOfTheFileList) {
  ThreeFiles three;
  three.image.Mkdir("A");
  three.image.Mkdir("A/B");
  three.image.Put("A/B/deep.txt", "deep");
  three.image.Put("A/a.txt", "a");
  test::Recovered recovered(three.image.Path(), "FAT32");
  std::vector<FileListRow> rows;
  for (FileListRow& row : FillFileList(recovered.app, recovered.app.results.tree.FirstItem()))
    if (row.name == "A" || row.name == "next.bin") rows.push_back(std::move(row));
  ASSERT_EQ(rows.size(), 2u);
  ASSERT_TRUE(recovered.Save({.source = SaveSource::kSelectedRows, .rows = rows, .destination = three.dir / "out"}));
  EXPECT_THAT(Listing(three.dir / "out"), ElementsAre("A/", "A/B/", "A/B/deep.txt", "A/a.txt", "next.bin"));
  const SaveCounters& c = recovered.app.save.counters;
  EXPECT_EQ(c.files_selected, 3u);
  EXPECT_EQ(c.folders_selected, 2u);
  EXPECT_EQ(c.files_saved, 3u);
  EXPECT_EQ(c.folders_saved, 2u);
}

TEST(SaveEngine, ConflictsWithWhatTheDestinationHolds) {
  test::TempDir dir;
  test::FatImage image(dir / "v.img", 16, 4, 32);
  image.Put("report.doc", "recovered report");
  image.Put("name", "recovered name");
  image.Put("other.txt", "recovered other");
  struct Case {
    const char* label;
    ReplaceAnswer answer;
    std::vector<std::string> files;  // what the destination holds afterwards
    std::string report;              // the content of report.doc
    std::vector<std::string> windows;
  };
  const std::vector<Case> cases = {
      {"rename all",
       {ReplaceChoice::kRename, true, ""},
       {"ZYD_Miscellaneous/", "name", "name_zy_0", "other.txt", "report.doc", "report_zy_0.doc"},
       "old",
       {"report.doc"}},
      {"skip all",
       {ReplaceChoice::kSkip, true, ""},
       {"ZYD_Miscellaneous/", "name", "other.txt", "report.doc"},
       "old",
       {"report.doc"}},
      {"overwrite",
       {ReplaceChoice::kOverwrite, false, ""},
       {"ZYD_Miscellaneous/", "name", "other.txt", "report.doc"},
       "recovered report",
       {"report.doc", "name"}},
      {"cancel",
       {ReplaceChoice::kCancel, false, ""},
       {"ZYD_Miscellaneous/", "name", "report.doc"},
       "old",
       {"report.doc"}},
  };
  for (const Case& c : cases) {
    const fs::path out = dir / c.label;
    fs::create_directories(out);
    test::WriteFile(out / "report.doc", "old");
    test::WriteFile(out / "name", "old");
    test::Recovered recovered(image.Path(), "FAT16");
    recovered.ui.AnswerReplace({c.answer});
    ASSERT_TRUE(recovered.SaveAll(out)) << c.label;
    EXPECT_THAT(Listing(out), ::testing::ElementsAreArray(c.files)) << c.label;
    EXPECT_EQ(test::ReadFile(out / "report.doc"), c.report) << c.label;
    std::vector<std::string> windows;
    for (const std::string& event : recovered.ui.Events())
      if (event.starts_with("replace: "))
        windows.push_back(fs::path(event.substr(9, event.find(" -> ") - 9)).filename());
    EXPECT_EQ(windows, c.windows) << c.label;
  }
}

TEST(SaveEngine, HostileNamesStayInsideTheDestination) {
  test::TempDir dir;
  test::FatImage image(dir / "v.img", 16, 1, 16);
  image.Mkdir("evilfolder");
  image.Put("evilfolder/evil file.txt", "escaped?");
  image.Put("slash it.txt", "slashed");
  image.Put("ctrl char.txt", "control");
  image.Put("nul name.txt", "nul");
  test::PatchLongName(image.Path(), "evilfolder", "..");
  test::PatchLongName(image.Path(), "evil file.txt", "../../x.txt");
  test::PatchLongName(image.Path(), "slash it.txt", "/etc/x.txt");
  test::PatchLongName(image.Path(), "ctrl char.txt",
                      "a\x01"
                      "b\x1f.txt");
  // A NUL inside a long name: what follows it is kept.
  test::PatchLongName(image.Path(), "nul name.txt", std::string("c\0d.txt", 7));
  test::Recovered recovered(image.Path(), "FAT16");
  fs::create_directories(dir / "inner");
  ASSERT_TRUE(recovered.SaveAll(dir / "inner" / "out"));
  EXPECT_THAT(Listing(dir.Path()), ElementsAre("inner/", "inner/out/", "inner/out/ZYD_Miscellaneous/", "inner/out/__/",
                                               "inner/out/__/.._.._x.txt", "inner/out/_etc_x.txt", "inner/out/a_b_.txt",
                                               "inner/out/c_d.txt", "v.img"));
  EXPECT_EQ(test::ReadFile(dir / "inner/out/__/.._.._x.txt"), "escaped?");
}

TEST(SaveEngine, RefusalsAndTheDestinationCheck) {
  test::TempDir dir;
  test::FatImage image(dir / "v.img", 16, 4, 32);
  image.Put("a.txt", "a");
  test::ScriptedUi ui;
  AppState fresh(ui);
  EXPECT_FALSE(StartSave(fresh, {.source = SaveSource::kCheckedTree, .rows = {}, .destination = dir / "out"}));
  EXPECT_THAT(ui.Messages(), ElementsAre(std::string(kSaveNotAvailableText)));

  test::Recovered recovered(image.Path(), "FAT16");
  const SaveRequest request{.source = SaveSource::kCheckedTree, .rows = {}, .destination = dir / "out"};
  EXPECT_FALSE(recovered.Save(request));  // nothing ticked
  EXPECT_FALSE(recovered.Save({.source = SaveSource::kSelectedRows, .rows = {}, .destination = dir / "out"}));
  recovered.app.results.tree.SetChecked(recovered.app.results.tree.FirstItem(), true);
  test::WriteFile(dir / "plain-file", "");
  EXPECT_FALSE(recovered.Save({.source = SaveSource::kCheckedTree, .rows = {}, .destination = dir / "plain-file/out"}));
  EXPECT_THAT(recovered.ui.Messages(), ElementsAre(std::string(kNothingSelectedText), std::string(kNothingSelectedText),
                                                   std::string(kInvalidDestinationText)));
  EXPECT_EQ(recovered.app.save.end, SaveEnd::kRefused);
  EXPECT_FALSE(fs::exists(dir / "out"));

  // A folder of the person's called "zysave" is not taken away by the check; "Open Containing
  // Folder" opens the destination.
  fs::create_directories(dir / "out" / "zysave");
  auto launcher = std::make_shared<test::RecordingLauncher>();
  recovered.app.launcher = launcher;
  recovered.ui.AnswerSaveCompleted({.ok = true, .open_folder = true});
  const fs::path previous = fs::current_path();
  fs::current_path(dir.Path());
  const bool saved = recovered.Save({.source = SaveSource::kCheckedTree, .rows = {}, .destination = "out/"});
  fs::current_path(previous);
  ASSERT_TRUE(saved);
  EXPECT_EQ(recovered.app.save.destination_base, dir / "out");
  EXPECT_THAT(Listing(dir / "out"), ElementsAre("ZYD_Miscellaneous/", "a.txt", "zysave/"));
  ASSERT_EQ(launcher->runs.size(), 1u);
  EXPECT_THAT(launcher->runs[0], ElementsAre("xdg-open", (dir / "out").string()));
}

// A small tmpfs as the destination. Mounting needs the right to; without it the test is skipped.
class SmallTmpfs {
 public:
  SmallTmpfs(const fs::path& point, std::size_t bytes) : point_(point) {
    fs::create_directories(point);
    const std::string options = "size=" + std::to_string(bytes);
    mounted_ = ::mount("tmpfs", point.c_str(), "tmpfs", 0, options.c_str()) == 0;
  }
  ~SmallTmpfs() {
    if (mounted_) ::umount2(point_.c_str(), MNT_DETACH);
  }
  bool Mounted() const { return mounted_; }

 private:
  fs::path point_;
  bool mounted_ = false;
};

// Three files of 300 KiB into 512 KiB: asked first (the selection does not fit), the person goes on.
// The first is saved whole, the second is cut by the full disk and set aside under a name that says
// so, the third is named as not written without being tried; the counts add up to the selection.
TEST(SaveEngine, AFullDestinationNamesEveryFileAndLeavesNoCutFileUnderItsName) {
  test::TempDir dir;
  test::FatImage image(dir / "v.img", 16, 4, 32);
  image.Put("one.bin", Content(300 << 10, '1'));
  image.Put("two.bin", Content(300 << 10, '2'));
  image.Put("three.bin", Content(300 << 10, '3'));
  SmallTmpfs full(dir / "full", 512 << 10);
  if (!full.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  test::Recovered recovered(image.Path(), "FAT16");
  recovered.ui.AnswerYesNo({true});
  ASSERT_TRUE(recovered.SaveAll(dir / "full" / "out"));
  const SaveState& save = recovered.app.save;
  EXPECT_THAT(recovered.ui.Events(), Contains(StartsWith("question: " + NoRoomQuestion(0, 0).substr(0, 20))));
  EXPECT_EQ(save.end, SaveEnd::kOutOfSpace);
  EXPECT_THAT(recovered.ui.Messages(), ElementsAre(std::string(kSaveFailureText)));
  EXPECT_THAT(recovered.ui.Events(), Not(Contains(StartsWith("save completed"))));
  EXPECT_EQ(test::ReadFile(dir / "full/out/one.bin"), Content(300 << 10, '1'));
  EXPECT_FALSE(fs::exists(dir / "full/out/two.bin"));
  EXPECT_FALSE(fs::exists(dir / "full/out/three.bin"));
  const SaveCounters& c = save.counters;
  EXPECT_EQ(c.files_saved, 1u);
  EXPECT_EQ(c.files_incomplete, 1u);
  EXPECT_EQ(c.files_not_saved, 1u);
  EXPECT_EQ(FilesNotReached(c), 0u);
  ASSERT_EQ(save.unsaved.size(), 2u);
  const UnsavedItem& cut = save.unsaved[0];
  EXPECT_EQ(cut.kind, UnsavedItem::Kind::kIncomplete);
  EXPECT_EQ(cut.cause, UnsavedItem::Cause::kNoSpace);
  EXPECT_EQ(cut.path, dir / "full/out/two (incomplete).bin");
  EXPECT_EQ(cut.reason, std::to_string(fs::file_size(cut.path)) +
                            " of 307200 bytes written; kept as \"two "
                            "(incomplete).bin\"");
  EXPECT_EQ(test::ReadFile(cut.path), Content(300 << 10, '2').substr(0, fs::file_size(cut.path)));
  EXPECT_EQ(save.unsaved[1].kind, UnsavedItem::Kind::kNotWritten);
  EXPECT_EQ(save.unsaved[1].cause, UnsavedItem::Cause::kNoSpace);
  EXPECT_EQ(save.unsaved[1].path, dir / "full/out/three.bin");
  EXPECT_EQ(SaveCountsText(save),
            "Saved whole: 1 of 3 files, 1 of 1 folders. Damaged: 0. Incomplete: 1. Not saved: 1.");
}

// Asked first and answered No (the default): nothing at all is written, and the run says why.
TEST(SaveEngine, ASelectionThatDoesNotFitIsToldBeforeAnythingIsWritten) {
  test::TempDir dir;
  test::FatImage image(dir / "v.img", 16, 4, 32);
  image.Put("one.bin", Content(300 << 10, '1'));
  image.Put("two.bin", Content(300 << 10, '2'));
  SmallTmpfs full(dir / "full", 512 << 10);
  if (!full.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  test::Recovered recovered(image.Path(), "FAT16");
  ASSERT_TRUE(recovered.SaveAll(dir / "full" / "out"));
  EXPECT_EQ(recovered.app.save.end, SaveEnd::kNoRoom);
  EXPECT_TRUE(fs::is_empty(dir / "full/out"));
  EXPECT_EQ(recovered.app.save.counters.bytes_selected, 600u << 10);
}

// A file whose clusters lie beyond the medium is created but cannot be filled: it is not counted
// as saved, it is named with what was written, and the completion text does not come.
TEST(SaveEngine, OnlyWholeFilesCountAsSavedAndTheOthersAreNamed) {
  test::TempDir dir;
  test::FatImage image(dir / "v.img", 16, 4, 32);
  image.Put("whole.txt", "whole");
  image.Put("cut.bin", Content(5000, 'c'));
  std::string bytes = test::ReadFile(image.Path());
  const std::size_t entry = bytes.find("CUT     BIN");
  ASSERT_NE(entry, std::string::npos);
  bytes[entry + 26] = '\xF0';  // first cluster 0xFFF0: far beyond the 32 MiB volume
  bytes[entry + 27] = '\xFF';
  test::WriteFile(image.Path(), bytes);
  test::Recovered recovered(image.Path(), "FAT16");
  ASSERT_TRUE(recovered.SaveAll(dir / "out"));
  const SaveState& save = recovered.app.save;
  EXPECT_EQ(save.end, SaveEnd::kCompleted);
  EXPECT_EQ(save.counters.files_selected, 2u);
  EXPECT_EQ(save.counters.files_saved, 1u);
  EXPECT_EQ(save.counters.files_incomplete, 1u);
  ASSERT_EQ(save.unsaved.size(), 1u);
  EXPECT_EQ(save.unsaved[0].kind, UnsavedItem::Kind::kIncomplete);
  EXPECT_EQ(save.unsaved[0].path, dir / "out" / "cut.bin");
  // Nothing of it was written: no file stays under its name.
  EXPECT_EQ(UnsavedText(save.unsaved[0]), "( incomplete : " + (dir / "out" / "cut.bin").string() +
                                              " - 0 of 5000 bytes written; nothing of it was kept )");
  EXPECT_FALSE(fs::exists(dir / "out" / "cut.bin"));
  EXPECT_FALSE(EverythingWritten(save));
  EXPECT_THAT(recovered.ui.Events(), Not(Contains(StartsWith("save completed"))));
  EXPECT_EQ(test::ReadFile(dir / "out" / "whole.txt"), "whole");

  // A conflict the person skips keeps the file there: named, but the save is a success.
  test::WriteFile(dir / "out" / "cut.bin", "kept from before");
  test::Recovered again(image.Path(), "FAT16");
  again.ui.AnswerReplace({{ReplaceChoice::kSkip, true, ""}});
  ASSERT_TRUE(again.SaveAll(dir / "out"));
  ASSERT_EQ(again.app.save.unsaved.size(), 2u);
  EXPECT_EQ(again.app.save.unsaved[0].kind, UnsavedItem::Kind::kKept);
  EXPECT_EQ(again.app.save.unsaved[1].kind, UnsavedItem::Kind::kKept);
  EXPECT_TRUE(EverythingWritten(again.app.save));
  EXPECT_THAT(again.ui.Events(), Contains(StartsWith("save completed")));
}

// Deep Search's partitions as saving meets them: each volume reads the same image, and the volumes
// record which of them the saving and the count read a folder on.
class RecordingVolumes final : public FoundVolumes {
 public:
  RecordingVolumes(const AppState& app, std::vector<std::uint64_t> starts) {
    const FileSystemParams& working = app.volumes->Working();
    for (const std::uint64_t start : starts) {
      FoundPartition partition;
      partition.boot.cluster0_start = start;
      found_.push_back(partition);
    }
    fat_ = std::make_unique<FatFoundVolumes>(app.volumes->DevicePath(), app.volumes->Partition(), working, found_);
    same_ = std::make_unique<FatFoundVolumes>(app.volumes->DevicePath(), app.volumes->Partition(), working);
  }
  const PartitionParams& Partition() const override { return fat_->Partition(); }
  const FileSystemParams& Working() const override { return fat_->Working(); }
  const std::string& DevicePath() const override { return fat_->DevicePath(); }
  std::size_t Count() const override { return fat_->Count(); }
  bool Found(const RecoveredResults& results) const override { return fat_->Found(results); }
  void Bind(RecoveredResults& results) const override { fat_->Bind(results); }
  std::vector<FileListRow> FileLines(const RecoveredResults& results, ItemId item, const VolumeReading& reading,
                                     std::function<void(RecoveredResults&)>& learnt) const override {
    return fat_->FileLines(results, item, reading, learnt);
  }
  std::vector<FoundRef> SavedFolders(const RecoveredResults& results, ItemId item) const override {
    return fat_->SavedFolders(results, item);
  }
  std::vector<FoundRef> RootFolders() const override { return fat_->RootFolders(); }
  std::optional<RecordedTime> FolderTime(const RecoveredResults& results, ItemId item) const override {
    return fat_->FolderTime(results, item);
  }
  // Every partition reads the one image: the folder is listed by a volume of its values.
  std::vector<FileListRow> FilesToSave(const RecoveredResults& results, const FoundRef& folder,
                                       const VolumeReading& reading) const override {
    calls.push_back("on " + std::to_string(folder.volume));
    std::vector<FileListRow> files = same_->FilesToSave(results, {0, folder.folder, 0}, reading);
    for (FileListRow& file : files) file.ref.volume = 0;
    return files;
  }
  FoundContent Content(const RecoveredResults& results, const FileListRow& file,
                       const VolumeReading& reading) const override {
    return same_->Content(results, file, reading);
  }
  const SaveSteps& Steps() const override { return fat_->Steps(); }
  void WriteLogBeforeTree(LogValueWriter&, bool) const override {}
  void WriteLogAfterTree(LogValueWriter&, const RecoveredResults&, bool) const override {}
  void WriteLogTrailer(LogValueWriter&, const RecoveredResults&, bool) const override {}

  mutable std::vector<std::string> calls;

 private:
  std::vector<FoundPartition> found_;
  std::unique_ptr<FatFoundVolumes> fat_;
  std::unique_ptr<FatFoundVolumes> same_;
};

TEST(SaveEngine, DeepModeReadsEachFolderOnItsPartition) {
  test::TempDir dir;
  test::FatImage image(dir / "v.img", 16, 4, 32);
  image.Mkdir("Other");
  image.Mkdir("Other/Sub");
  image.Put("Other/Sub/s.txt", "s");
  image.Mkdir("Here");
  image.Put("Here/h.txt", "h");
  image.Put("r.txt", "r");
  test::Recovered recovered(image.Path(), "FAT16");
  AppState& app = recovered.app;
  const std::uint64_t here = app.volumes->Working().Cluster0Start;
  const std::uint64_t other = here + 1000;
  app.results.nodes.ByItem(recovered.Folder("Other"))->partition_start = other;
  app.results.nodes.ByItem(recovered.Folder("Other/Sub"))->partition_start = here;
  app.results.nodes.ByItem(recovered.Folder("Here"))->partition_start = here;
  auto volumes = std::make_unique<RecordingVolumes>(app, std::vector<std::uint64_t>{here, other});
  RecordingVolumes& partitions = *volumes;
  app.volumes = std::move(volumes);
  app.volumes->Bind(app.results);
  app.results.tree.SetChecked(app.results.tree.FirstItem(), true);
  ASSERT_TRUE(recovered.Save({.source = SaveSource::kCheckedTree, .rows = {}, .destination = dir / "out"}));
  // Here: on its own partition. Other: on its own. Sub: its partition differs from its parent's,
  // so on every partition in turn. The root's files: every partition. The count walks the same
  // way before the save.
  const std::vector<std::string> walk = {"on 0", "on 1", "on 0", "on 1", "on 0", "on 1"};
  std::vector<std::string> twice = walk;
  twice.insert(twice.end(), walk.begin(), walk.end());
  EXPECT_EQ(partitions.calls, twice);
  EXPECT_THAT(Listing(dir / "out"), ElementsAre("Here/", "Here/h.txt", "Other/", "Other/Sub/", "Other/Sub/s.txt",
                                                "ZYD_Miscellaneous/", "r.txt"));
}

// The saver over what a file system's volumes tell of a folder's files: bytes a record holds,
// runs of clusters, a file with no data, a file that may only be saved where none of its name is,
// and a name too long for its path.
class TableVolumes final : public FoundVolumes {
 public:
  explicit TableVolumes(std::string device) : device_(std::move(device)) {
    working_.SectorsPerCluster = 1;
    partition_.ReadLimitBytes = 64 * 512;
  }
  const PartitionParams& Partition() const override { return partition_; }
  const FileSystemParams& Working() const override { return working_; }
  const std::string& DevicePath() const override { return device_; }
  std::size_t Count() const override { return 1; }
  bool Found(const RecoveredResults& results) const override { return results.nodes.Size() > 0; }
  void Bind(RecoveredResults& results) const override {
    for (FolderNode& node : results.nodes) node.ref = {0, node.self, 0};
  }
  std::vector<FileListRow> FileLines(const RecoveredResults&, ItemId, const VolumeReading&,
                                     std::function<void(RecoveredResults&)>&) const override {
    return {};
  }
  std::vector<FoundRef> SavedFolders(const RecoveredResults& results, ItemId item) const override {
    const FolderNode* node = results.nodes.ByItem(item);
    return node != nullptr ? std::vector<FoundRef>{node->ref} : std::vector<FoundRef>{};
  }
  std::vector<FoundRef> RootFolders() const override { return {{0, kNtfsRootRecord, 0}}; }
  std::optional<RecordedTime> FolderTime(const RecoveredResults&, ItemId) const override { return std::nullopt; }
  std::vector<FileListRow> FilesToSave(const RecoveredResults&, const FoundRef& folder,
                                       const VolumeReading&) const override {
    if (folder.folder == kNtfsRootRecord) return {Row("first.bin", 100, true)};
    if (folder.folder != 40) return {};
    return {Row("resident.txt", 200), Row("runs.bin", 300), Row("unreadable.dat", 400), Row("linked.txt", 600, true),
            Row("Holiday pictures " + std::string(240, 'x') + ".jpeg", 700)};
  }
  FoundContent Content(const RecoveredResults&, const FileListRow& file, const VolumeReading& reading) const override {
    FoundContent content;
    if (file.ref.file == 200) {
      content.extents.rule = PlacementRule::kResident;
      content.extents.resident = {std::byte{'h'}, std::byte{'e'}, std::byte{'l'}, std::byte{'l'}, std::byte{'o'}};
      content.extents.length = 5;
    } else if (file.ref.file == 300) {
      content.extents.rule = PlacementRule::kLiveChain;
      content.extents.runs = {{10, 2}, {20, 3}};
      content.extents.length = 1200;
      FatVolume clusters;
      clusters.sectors = &reading.sectors;
      clusters.device_path = device_;
      clusters.params = working_;
      clusters.read_limit_bytes = partition_.ReadLimitBytes;
      content.copy = [clusters, runs = content.extents.runs](const ContentSink& sink, const DirectSink& direct) {
        return CopyClusterRuns(clusters, runs, 1200, sink, direct);
      };
    }
    return content;
  }
  const SaveSteps& Steps() const override { return steps_; }
  void WriteLogBeforeTree(LogValueWriter&, bool) const override {}
  void WriteLogAfterTree(LogValueWriter&, const RecoveredResults&, bool) const override {}
  void WriteLogTrailer(LogValueWriter&, const RecoveredResults&, bool) const override {}

 private:
  static FileListRow Row(std::string name, std::uint64_t record, bool only_if_new = false) {
    FileListRow row;
    row.name = std::move(name);
    row.self = record;
    row.only_if_new = only_if_new;
    row.ref = {0, 0, record};
    return row;
  }
  std::string device_;
  PartitionParams partition_;
  FileSystemParams working_;
  SaveSteps steps_{.folder = {"folder", "1"},
                   .listing = std::nullopt,
                   .files = std::nullopt,
                   .file = {"file", "2"},
                   .resident = {"resident", "3"},
                   .count_folder = std::nullopt,
                   .count_files = std::nullopt,
                   .count_row_folder = {"rows", "4"}};
};

TEST(SaveEngine, FilesOfAFolderFromWhatTheirVolumesTell) {
  test::TempDir dir;
  test::ScriptedUi ui;
  AppState app(ui);
  test::MemoryDisk disk(64);
  for (std::uint64_t sector = 0; sector < 64; ++sector)
    disk.Text(sector, 0, std::string(512, static_cast<char>('A' + sector % 26)));
  disk.AttachAs(app.devices, "\\\\.\\PhysicalDrive0");
  app.current_device_path = "\\\\.\\PhysicalDrive0";
  app.results.AddFolderNode(kNoItem, "Docs", 40, 0, 0, kNtfsRootRecord, false, 0);
  app.volumes = std::make_unique<TableVolumes>(app.current_device_path);
  app.volumes->Bind(app.results);
  app.results.tree.SetChecked(app.results.tree.FirstItem(), true);

  const fs::path out = dir / "out";
  fs::create_directories(out / "Docs");
  test::WriteFile(out / "Docs" / "linked.txt", "kept");
  SaveState state;
  state.destination_base = out;
  SaveRun run(app, state);
  EXPECT_TRUE(CountSelection(run, SaveSource::kCheckedTree, {}));
  EXPECT_EQ(state.counters.files_selected, 6u);
  SaveCheckedTree(run);
  // A name too long for the path and no 8.3 name to fall back on: the made short name.
  EXPECT_THAT(Listing(out), ElementsAre("Docs/", "Docs/HOLIDA~(1).JPEG", "Docs/linked.txt", "Docs/resident.txt",
                                        "Docs/runs.bin", "Docs/unreadable.dat", "first.bin"));
  EXPECT_EQ(test::ReadFile(out / "Docs/resident.txt"), "hello");
  EXPECT_EQ(test::ReadFile(out / "Docs/runs.bin"),
            std::string(512, 'K') + std::string(512, 'L') + std::string(176, 'U'));
  EXPECT_EQ(test::ReadFile(out / "Docs/unreadable.dat"), "");
  EXPECT_EQ(test::ReadFile(out / "first.bin"), "");
  EXPECT_EQ(test::ReadFile(out / "Docs/linked.txt"), "kept");  // only where none is, and one is: invalid
  EXPECT_EQ(state.counters.invalid_entries, 1u);
  EXPECT_EQ(state.counters.files_saved, 5u);
  EXPECT_EQ(state.counters.folders_saved, 1u);
}

}  // namespace
}  // namespace pellora

namespace pellora {
namespace {

// A file with unreadable sectors in its middle: every readable byte at its place, zeros for the
// bad sectors, its full length; named as damaged with its unreadable bytes (summary, error log),
// never counted as saved, and no "saved successfully".
TEST(SaveEngine, AFileWithUnreadableSectorsKeepsEveryReadableByteAndIsNamedAsDamaged) {
  test::TempDir dir;
  test::FatImage image(dir / "v.img", 16, 4, 32);
  const std::string photo = Content(300000, 'p');
  image.Put("photo.jpg", photo);
  image.Put("other.txt", "untouched");
  const std::string bytes = test::ReadFile(image.Path());
  const std::size_t at = bytes.find(photo.substr(0, 4096));
  ASSERT_NE(at, std::string::npos);
  ASSERT_EQ(at % 512, 0u);
  const std::uint64_t bad_first = at / 512 + 200;  // sectors 200 and 201 of the photo
  test::Recovered recovered(image.Path(), "FAT16");
  recovered.app.reporter.SetLogPath(dir / "Error_Log.txt");
  auto medium =
      std::make_shared<const std::vector<std::byte>>(reinterpret_cast<const std::byte*>(bytes.data()),
                                                     reinterpret_cast<const std::byte*>(bytes.data()) + bytes.size());
  auto plan = std::make_shared<test::FaultPlan>();
  plan->bad_sectors = {{bad_first, bad_first + 2}};
  test::AddFaultyDevice(recovered.app.devices, recovered.app.current_device_path, medium, plan);

  ASSERT_TRUE(recovered.SaveAll(dir / "out"));
  const SaveState& save = recovered.app.save;
  std::string expected = photo;
  std::fill(expected.begin() + 200 * 512, expected.begin() + 202 * 512, '\0');
  EXPECT_EQ(test::ReadFile(dir / "out/photo.jpg"), expected);
  EXPECT_EQ(test::ReadFile(dir / "out/other.txt"), "untouched");
  EXPECT_EQ(save.end, SaveEnd::kCompleted);
  EXPECT_EQ(save.counters.files_saved, 1u);
  EXPECT_EQ(save.counters.files_damaged, 1u);
  ASSERT_EQ(save.unsaved.size(), 1u);
  EXPECT_EQ(save.unsaved[0].kind, UnsavedItem::Kind::kDamaged);
  EXPECT_EQ(save.unsaved[0].cause, UnsavedItem::Cause::kUnreadable);
  EXPECT_EQ(save.unsaved[0].unreadable_bytes, 1024u);
  EXPECT_THAT(recovered.ui.Texts(UiText::kSaveTotals), Contains("( damaged : " + (dir / "out/photo.jpg").string() +
                                                                " - 1024 bytes unreadable, zeros in their place )"));
  // The end says what could not be read: the two sectors, one area.
  EXPECT_EQ(save.unreadable.areas, (std::vector<UnreadableArea>{{bad_first, bad_first + 2}}));
  EXPECT_EQ(recovered.ui.LastText(UiText::kSaveTotals), "0.00098 MB could not be read (1 area).");
  EXPECT_FALSE(EverythingWritten(save));
  EXPECT_THAT(recovered.ui.Events(), Not(Contains(StartsWith("save completed"))));
  // The error log (UTF-16LE) names the file with its unreadable bytes.
  std::string log;
  const std::string raw = test::ReadFile(dir / "Error_Log.txt");
  for (std::size_t i = 2; i < raw.size(); i += 2) log += raw[i];
  EXPECT_NE(log.find((dir / "out/photo.jpg").string() + " - 1024 bytes unreadable"), std::string::npos) << log;
}

}  // namespace
}  // namespace pellora

namespace pellora {
namespace {

// Every photo written whole is decoded as it lies in the destination: a photo whose picture breaks
// though every sector of it was read is counted as damaged, named in the error log with where it
// breaks, and its verdict goes into the report; files no check speaks of are unchecked.
TEST(SaveEngine, SavedPhotosSayWhetherTheirPictureIsWhole) {
  test::TempDir dir;
  test::FatImage image(dir / "v.img", 16, 4, 32);
  const std::string photo = test::ReadFile(fs::path(PELLORA_SOURCE_DIR) / "tests/fixtures/jpeg/baseline.jpg");
  image.Put("whole.jpg", photo);
  // Its second half written over by text: read without a fault, but not the picture it was.
  std::string broken = photo.substr(0, photo.size() / 2);
  while (broken.size() < photo.size()) broken += "the draft of the budget, minutes of the holiday. ";
  image.Put("broken.JPG", broken);
  image.Put("notes.txt", "no check speaks of this");
  test::Recovered recovered(image.Path(), "FAT16");
  recovered.app.reporter.SetLogPath(dir / "Error_Log.txt");
  recovered.app.save.report = true;

  ASSERT_TRUE(recovered.SaveAll(dir / "out"));
  const SaveState& save = recovered.app.save;
  EXPECT_EQ(save.counters.files_saved, 3u);
  EXPECT_EQ(save.counters.verdicts, (std::array<std::uint64_t, 3>{1, 1, 1}));  // unchecked, whole, damaged
  EXPECT_THAT(recovered.ui.Texts(UiText::kSaveTotals),
              Contains("Saved whole: 3 of 3 files, 1 of 1 folders. Damaged: 0. Incomplete: 0. Not saved: 0. "
                       "Checked: 1 whole, 1 damaged, 1 unchecked."));
  std::map<std::string, std::optional<VerdictKind>> reported;
  for (const ReportedFile& file : save.reported) reported[file.written.filename().string()] = file.verdict;
  EXPECT_EQ(reported, (std::map<std::string, std::optional<VerdictKind>>{{"broken.JPG", VerdictKind::kDamaged},
                                                                         {"notes.txt", std::nullopt},
                                                                         {"whole.jpg", VerdictKind::kWhole}}));
  std::string log;
  const std::string raw = test::ReadFile(dir / "Error_Log.txt");
  for (std::size_t i = 2; i < raw.size(); i += 2) log += raw[i];
  EXPECT_NE(log.find("Saved with a damaged picture: " + (dir / "out/broken.JPG").string() + " - breaks after "),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("whole.jpg"), std::string::npos) << log;
}

}  // namespace
}  // namespace pellora
