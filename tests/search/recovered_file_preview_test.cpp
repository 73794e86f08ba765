/*
 * Checks how recovered files are copied out and opened for a preview. PreviewFileName builds
 * "ZYDC" plus a number plus the extension of the given name. OpenRecoveredFile is tested on a
 * FAT32 card image and an NTFS image, each attached as the current device. RunBasicSearch must
 * fill app.results before FillFileList can list a folder's rows, and each row is then handed to
 * OpenRecoveredFile. The copies it writes into app.temp_folder are compared with the card's own
 * files, or with what the Sleuth Kit reads from the NTFS image, and each open is recorded by the
 * launcher.
 */
#include "search/recovered_file_preview.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "search/basic_search.hpp"
#include "search/file_list_filler.hpp"
#include "support/fat_image.hpp"
#include "support/recording_launcher.hpp"
#include "support/scripted_ui.hpp"
#include "support/temp_dir.hpp"

namespace pellora {
namespace {

TEST(PreviewFileName, NumberAndTheNamesOwnExtension) {
  EXPECT_EQ(PreviewFileName(1, "photo.JPG"), "ZYDC1.JPG");
  // A name with no dot gives no extension at all, not a trailing dot.
  EXPECT_EQ(PreviewFileName(2, "README"), "ZYDC2");
  // Only the part after the last dot counts, so ".final" is dropped.
  EXPECT_EQ(PreviewFileName(12, "report.final.docx"), "ZYDC12.docx");
  // The extension is trimmed of spaces, so "odd. txt " gives ".txt".
  EXPECT_EQ(PreviewFileName(3, "odd. txt "), "ZYDC3.txt");
}

TEST(OpenRecoveredFile, WritesACopyIntoTheTemporaryFolderAndOpensIt) {
  test::TempDir temp;
  test::ScriptedUi ui;
  AppState app(ui);
  app.temp_folder = temp.Path();
  auto launcher = std::make_shared<test::RecordingLauncher>();
  app.launcher = launcher;
  app.current_device_path = app.devices.AttachDiskImage(test::SampleCard());
  app.mode.Set(SearchMode::kBasic);
  PartitionParams& p = app.selection;
  p.FileSystemName = "FAT32";
  p.StartSector = p.RangeStart = test::kSampleCardPartitionStart;
  // The end sector is the image size in 512-byte sectors, and the read limit covers the whole
  // image, so the search reaches the card's last sector.
  p.EndSector = p.RangeEnd = std::filesystem::file_size(test::SampleCard()) / 512;
  p.ReadLimitBytes = p.EndSector * 512;
  // This must run first: the folder looked up below comes from app.results, which the search
  // fills.
  RunBasicSearch(app, {});

  const FolderNode* photos = app.results.nodes.ByName("100PELLO");
  ASSERT_NE(photos, nullptr);
  const auto lines = FillFileList(app, photos->tree_item);
  auto line = [&](std::string_view name) {
    for (const FileListRow& row : lines)
      if (row.name == name) return row;
    throw std::runtime_error("no line " + std::string(name));
  };
  // The first open gets number 1 and the second gets 2, so the number counts opens rather than
  // positions in the folder.
  const auto first = OpenRecoveredFile(app, line("IMG_0001.JPG"));
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, temp / "ZYDC1.JPG");
  EXPECT_EQ(test::ReadFile(*first), test::ReadFile(test::SampleCardFiles() / "DCIM/100PELLO/IMG_0001.JPG"));
  // A deleted photo comes back from its clusters too.
  const auto deleted = OpenRecoveredFile(app, line("Birthday party - cake and candles.jpg"));
  ASSERT_TRUE(deleted);
  // The deleted file keeps its lowercase ".jpg" in the copy's name.
  EXPECT_EQ(deleted->filename(), "ZYDC2.jpg");
  EXPECT_EQ(test::ReadFile(*deleted),
            test::ReadFile(test::SampleCardFiles() / "DCIM/100PELLO/Birthday party - cake and candles.jpg"));
  // Each successful open runs the launcher exactly once.
  ASSERT_EQ(launcher->runs.size(), 2u);
  EXPECT_THAT(launcher->runs[0], ::testing::ElementsAre("xdg-open", (temp / "ZYDC1.JPG").string()));
  EXPECT_THAT(ui.Events(), ::testing::Not(::testing::Contains(::testing::StartsWith("message"))));

  FileListRow folder;
  folder.type = "FOLDER";
  // A FOLDER row yields no file, and the launcher count stays at 2.
  EXPECT_FALSE(OpenRecoveredFile(app, folder));
  EXPECT_EQ(launcher->runs.size(), 2u);
}

TEST(OpenRecoveredFile, NtfsFilesComeBackFromTheirRecordOrTheirRuns) {
  test::TempDir temp;
  test::ScriptedUi ui;
  AppState app(ui);
  app.temp_folder = temp.Path();
  app.launcher = std::make_shared<test::RecordingLauncher>();
  const auto image = test::NtfsFixture("ntfs-features-disk.img");
  app.current_device_path = app.devices.AttachDiskImage(image);
  app.mode.Set(SearchMode::kBasic);
  PartitionParams& p = app.selection;
  p.FileSystemName = "NTFS";
  p.StartSector = p.RangeStart = test::kNtfsFeaturesPartitionStart;
  p.EndSector = p.RangeEnd = std::filesystem::file_size(image) / 512;
  p.ReadLimitBytes = p.EndSector * 512;
  RunBasicSearch(app, {});

  const auto original = [&](const std::string& path) {
    // The partition offset in sectors and the quoted image path are shared by both tools: ifind
    // maps the path to an inode, and icat prints that file's bytes, so the expected content comes
    // from a separate reader.
    const std::string at = " -o " + std::to_string(test::kNtfsFeaturesPartitionStart) + " '" + image.string() + "' ";
    const std::string inode = test::Shell("ifind" + at + "-n '" + path + "'");
    // Only the first line of ifind's output is taken as the inode.
    return test::Shell("icat" + at + inode.substr(0, inode.find('\n')));
  };
  struct Case {
    const char* folder;
    const char* name;
  };
  // Resident, in runs, deleted, and in runs kept in extension records.
  for (const Case& c : {Case{"Docs", "report.txt"}, Case{"Docs", "photo.jpg"}, Case{"Docs", "deleted big.bin"},
                        Case{"Fragmented", "many runs.bin"}, Case{"Docs", "empty.txt"}}) {
    const FolderNode* folder = app.results.nodes.ByName(c.folder);
    ASSERT_NE(folder, nullptr);
    std::optional<FileListRow> line;
    for (const FileListRow& row : FillFileList(app, folder->tree_item))
      if (row.name == c.name) line = row;
    ASSERT_TRUE(line) << c.name;
    const auto copy = OpenRecoveredFile(app, *line);
    ASSERT_TRUE(copy) << c.name;
    EXPECT_EQ(test::ReadFile(*copy), original(std::string(c.folder) + "/" + c.name)) << c.name;
  }
  // None of the five opens may raise a report.
  EXPECT_TRUE(ui.Reports().empty());
}

}  // namespace
}  // namespace pellora
