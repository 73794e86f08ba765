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
using Runs = std::vector<Run>;  // (a test's body knows Run as testing::Test::Run)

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
  // saved under the names the program chooses, so they are found by their runs), and with fls's
  // path, long names and all, as its original path. One file was renamed by a program that writes
  // 8.3 names only: its long name no longer belongs to it (the checksum says so), and its path is
  // the short one.
  const std::map<std::string, std::string> renamed = {{"Documents/Letter to grandma.txt", "Documents/GRANDMA.TXT"}};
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
    const auto listed = std::find_if(files.begin(), files.end(), [&](const FileObject& file) {
      return file.size == std::stoull(size) && file.runs == runs;
    });
    ASSERT_NE(listed, files.end()) << name;
    EXPECT_EQ(listed->original, renamed.contains(name) ? renamed.at(name) : name);
    ++checked;
  }
  EXPECT_GT(checked, 10u);
}

// Each carved file's bytes are the image's at its runs, in order, and its digests are those of the
// file written: one run for a file carved whole, the pieces for a photo rebuilt from them (on the
// fragment card, the runs its file system gave it before the card was formatted).
TEST(ReportCommand, ACarvingRunListsEachFileWithItsVerdictRunsAndDigests) {
  struct Card {
    fs::path image;
    std::vector<std::string> arguments;
    std::string truth;  // "photo NAME SIZE OFFSET+LENGTH,..." lines, when the card has them
  };
  const fs::path fragments = fs::path(PELLORA_CARVING_FIXTURES) / "fragments-fat32.img";
  const std::vector<Card> cards = {
      {test::SampleCard(),
       {"--image", test::SampleCard().string(), "photo", "--drive", "disk:0", "--partition", "1"},
       {}},
      {fragments,
       {"--volume-image", fragments.string(), "photo", "--drive", "vol:D"},
       test::ReadFile(fs::path(PELLORA_SOURCE_DIR) / "tests/fixtures/carving/fragments-fat32.truth")},
  };
  for (const Card& card : cards) {
    SCOPED_TRACE(card.image.string());
    test::TempDir dir;
    const fs::path report = dir / "carved.xml";
    fs::create_directories(dir / "out");
    std::vector<std::string> arguments = card.arguments;
    arguments.insert(arguments.end(), {"--dest", (dir / "out").string(), "--report", report.string()});
    const auto result = test::RunCli(arguments);
    ASSERT_EQ(result.exit_code, 0) << result.err;
    ExpectWellFormed(report);
    const std::string image = test::ReadFile(card.image);
    const auto files = FileObjects(test::ReadFile(report));
    ASSERT_FALSE(files.empty());
    std::vector<Runs> reported_runs;
    for (const FileObject& file : files) {
      EXPECT_TRUE(file.verdict == "whole" || file.verdict == "damaged" || file.verdict == "unchecked") << file.verdict;
      ExpectDigestsOfWrittenFiles(file);
      ASSERT_FALSE(file.runs.empty()) << file.filename;
      std::string from_runs;
      for (const auto& run : file.runs) from_runs += image.substr(run.offset, run.length);
      EXPECT_TRUE(from_runs == test::ReadFile(file.filename)) << file.filename;
      reported_runs.push_back(file.runs);
    }
    std::istringstream truth(card.truth);
    std::size_t in_pieces = 0;
    for (std::string line; std::getline(truth, line);) {
      std::istringstream fields(line);
      std::string kind;
      std::string name;
      std::uint64_t size = 0;
      std::string list;
      fields >> kind >> name >> size >> list;
      if (kind != "photo") continue;
      Runs runs;
      std::istringstream pieces(list);
      for (std::string piece; std::getline(pieces, piece, ',');) {
        const std::size_t plus = piece.find('+');
        runs.push_back({std::stoull(piece.substr(0, plus)), std::stoull(piece.substr(plus + 1))});
      }
      in_pieces += runs.size() > 1 ? 1 : 0;
      EXPECT_NE(std::find(reported_runs.begin(), reported_runs.end(), runs), reported_runs.end()) << name;
    }
    EXPECT_EQ(in_pieces > 0, !card.truth.empty());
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
