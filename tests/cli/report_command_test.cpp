// --report FILE.xml: the DFXML document of a save or a carving run, its runs on the medium held
// against The Sleuth Kit's istat, its digests against the files written, its form against xmllint.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <sstream>

#include "support/cli_runner.hpp"
#include "support/fat_image.hpp"
#include "support/temp_dir.hpp"

namespace pellora {
namespace {

namespace fs = std::filesystem;

struct Run {
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
  bool operator==(const Run&) const = default;
};

struct FileObject {
  std::string filename;
  std::string original;
  std::uint64_t size = 0;
  std::string md5;
  std::string sha256;
  std::string verdict;
  std::vector<Run> runs;
};

// The text between `open` and the next `close` at or after `from`; empty when either is missing.
std::string Between(const std::string& text, const std::string& open, const std::string& close, std::size_t from = 0,
                    std::size_t* end = nullptr) {
  const std::size_t start = text.find(open, from);
  if (start == std::string::npos) return "";
  const std::size_t stop = text.find(close, start + open.size());
  if (stop == std::string::npos) return "";
  if (end != nullptr) *end = stop + close.size();
  return text.substr(start + open.size(), stop - start - open.size());
}

std::string Field(const std::string& text, const std::string& name) {
  return Between(text, "<" + name + ">", "</" + name + ">");
}

std::vector<FileObject> FileObjects(const std::string& document) {
  std::vector<FileObject> files;
  std::size_t at = 0;
  while (document.find("<fileobject>", at) != std::string::npos) {
    const std::string body = Between(document, "<fileobject>", "</fileobject>", at, &at);
    FileObject file;
    file.filename = Field(body, "filename");
    file.original = Field(body, "original_filename");
    file.size = std::stoull(Field(body, "filesize"));
    file.verdict = Field(body, "verdict");
    file.md5 = Between(body, "<hashdigest type=\"md5\">", "</hashdigest>");
    file.sha256 = Between(body, "<hashdigest type=\"sha256\">", "</hashdigest>");
    std::size_t run_at = 0;
    while (body.find("img_offset=\"", run_at) != std::string::npos) {
      const std::string offset = Between(body, "img_offset=\"", "\"", run_at, &run_at);
      const std::string length = Between(body, "len=\"", "\"", run_at, &run_at);
      file.runs.push_back({std::stoull(offset), std::stoull(length)});
    }
    files.push_back(std::move(file));
  }
  return files;
}

void ExpectWellFormed(const fs::path& report) {
  const auto lint = test::Shell("xmllint --noout '" + report.string() + "' 2>&1 && echo well-formed");
  EXPECT_NE(lint.find("well-formed"), std::string::npos) << lint;
}

void ExpectDigestsOfWrittenFiles(const FileObject& file) {
  ASSERT_TRUE(fs::exists(file.filename)) << file.filename;
  EXPECT_EQ(fs::file_size(file.filename), file.size) << file.filename;
  EXPECT_EQ(test::Shell("md5sum '" + file.filename + "'").substr(0, 32), file.md5) << file.filename;
  EXPECT_EQ(test::Shell("sha256sum '" + file.filename + "'").substr(0, 64), file.sha256) << file.filename;
}

// The byte runs istat gives for a file: its sectors, joined where they follow each other, as byte
// offsets of the image, cut at the file's size.
std::vector<Run> IstatRuns(const fs::path& image, std::uint64_t partition_start, const std::string& inode,
                           std::uint64_t size) {
  std::istringstream text(
      test::Shell("istat -o " + std::to_string(partition_start) + " '" + image.string() + "' " + inode));
  std::vector<Run> runs;
  std::string line;
  bool sectors = false;
  std::uint64_t left = size;
  while (std::getline(text, line)) {
    if (line.starts_with("Sectors:")) {
      sectors = true;
      continue;
    }
    if (!sectors) continue;
    std::istringstream numbers(line);
    std::uint64_t sector = 0;
    while (left > 0 && numbers >> sector) {
      const std::uint64_t offset = (partition_start + sector) * 512;
      const std::uint64_t length = std::min<std::uint64_t>(512, left);
      if (!runs.empty() && runs.back().offset + runs.back().length == offset)
        runs.back().length += length;
      else
        runs.push_back({offset, length});
      left -= length;
    }
  }
  return runs;
}

TEST(ReportCommand, ASaveListsEveryFileWithTheRunsIstatGivesAndTheDigestsOfWhatWasWritten) {
  test::TempDir dir;
  const fs::path card = test::SampleCard();
  const fs::path report = dir / "report.xml";
  const auto result = test::RunCli({"--image", card.string(), "basic", "--drive", "disk:0", "--partition", "1",
                                    "--save", (dir / "out").string(), "--report", report.string()});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  ExpectWellFormed(report);
  const std::string document = test::ReadFile(report);
  EXPECT_EQ(Field(document, "image_filename"), card.string());
  EXPECT_EQ(Field(document, "image_size"), std::to_string(fs::file_size(card)));
  EXPECT_EQ(Field(document, "outcome"), "completed");
  EXPECT_FALSE(Field(document, "start_time").empty());
  EXPECT_FALSE(Field(document, "end_time").empty());

  const auto files = FileObjects(document);
  for (const FileObject& file : files) ExpectDigestsOfWrittenFiles(file);

  // Every allocated file fls lists is in the report with the runs istat gives for it (files are
  // saved under the names the program chooses, so they are found by their runs).
  const std::string offset = std::to_string(test::kSampleCardPartitionStart);
  std::istringstream listing(test::Shell("fls -r -p -o " + offset + " '" + card.string() + "'"));
  std::string line;
  std::size_t checked = 0;
  while (std::getline(listing, line)) {
    // "r/r INODE:\tPATH" lines are the allocated files.
    const std::size_t tab = line.find(":\t");
    if (!line.starts_with("r/r ") || tab == std::string::npos || line.find("(Volume Label Entry)") != std::string::npos)
      continue;
    const std::string inode = line.substr(4, tab - 4);
    if (inode.empty() || !std::all_of(inode.begin(), inode.end(), [](unsigned char c) { return std::isdigit(c); }))
      continue;  // "* N": deleted
    const std::string name = line.substr(tab + 2);
    const std::string stat = test::Shell("istat -o " + offset + " '" + card.string() + "' " + inode);
    const std::string size = Between(stat, "Size: ", "\n");
    ASSERT_FALSE(size.empty()) << stat;
    const auto runs = IstatRuns(card, test::kSampleCardPartitionStart, inode, std::stoull(size));
    const bool listed = std::any_of(files.begin(), files.end(), [&](const FileObject& file) {
      return file.size == std::stoull(size) && file.runs == runs;
    });
    EXPECT_TRUE(listed) << name;
    ++checked;
  }
  EXPECT_GT(checked, 10u);
}

TEST(ReportCommand, ACarvingRunListsEachFileWithItsVerdictRunAndDigests) {
  test::TempDir dir;
  const fs::path card = test::SampleCard();
  const fs::path report = dir / "carved.xml";
  fs::create_directories(dir / "out");
  const auto result = test::RunCli({"--image", card.string(), "photo", "--drive", "disk:0", "--partition", "1",
                                    "--dest", (dir / "out").string(), "--report", report.string()});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  ExpectWellFormed(report);
  const std::string document = test::ReadFile(report);
  const std::string image = test::ReadFile(card);
  const auto files = FileObjects(document);
  ASSERT_FALSE(files.empty());
  for (const FileObject& file : files) {
    EXPECT_TRUE(file.verdict == "whole" || file.verdict == "damaged" || file.verdict == "unchecked") << file.verdict;
    if (file.md5.empty()) continue;  // rebuilt from scattered pieces: not hashed as written
    ExpectDigestsOfWrittenFiles(file);
    // One run: the file's bytes are the image's there.
    ASSERT_EQ(file.runs.size(), 1u) << file.filename;
    EXPECT_EQ(file.runs[0].length, file.size);
    EXPECT_TRUE(image.compare(file.runs[0].offset, file.runs[0].length, test::ReadFile(file.filename)) == 0)
        << file.filename;
  }
}

// A report that cannot be written leaves nothing behind and fails the command: no half document.
TEST(ReportCommand, AReportThatCannotBeWrittenLeavesNoHalfDocument) {
  test::TempDir dir;
  const fs::path report = dir / "missing-folder" / "report.xml";
  const auto result = test::RunCli({"--image", test::SampleCard().string(), "basic", "--drive", "disk:0", "--partition",
                                    "1", "--save", (dir / "out").string(), "--report", report.string()});
  EXPECT_NE(result.exit_code, 0);
  EXPECT_NE(result.err.find("could not be written"), std::string::npos) << result.err;
  EXPECT_FALSE(fs::exists(report));
  EXPECT_FALSE(fs::exists(report.string() + ".tmp"));
}

}  // namespace
}  // namespace pellora
