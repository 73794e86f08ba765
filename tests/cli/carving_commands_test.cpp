/*
 * Runs the tool's carving commands (photo, video, signature) on the sample card and on made-up
 * images, then checks what they carve, what they print as text or JSON, and how they refuse bad
 * input. Each test calls RunCli and reads its exit code, output and error. Files written under the
 * destination's Pellora folder are compared byte for byte with the card's original files. Small
 * helpers gather the carved files, pick out JPEGs by extension and find the carved copy of an
 * original. The interrupt test forks and execs the tool itself so that it holds the child's pid to
 * signal and wait on.
 */
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <nlohmann/json.hpp>
#include <thread>

#include "support/cli_runner.hpp"
#include "support/temp_dir.hpp"

namespace pellora {
namespace {

using test::RunCli;
using ::testing::HasSubstr;

// Every regular file below the folder, at any depth, sorted so that lists and counts come out in a
// stable order; the iterator throws if the folder does not exist.
std::vector<std::filesystem::path> FilesUnder(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

// The extension is upper-cased before comparing, so "a.jpg" and "a.JPG" both count while ".jpeg"
// does not; the cast to unsigned char keeps bytes above 127 valid input for toupper.
bool IsJpeg(const std::filesystem::path& file) {
  std::string extension = file.extension().string();
  for (char& c : extension) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return extension == ".JPG";
}

// The carved file that holds exactly the original's bytes, if any.
std::optional<std::filesystem::path> CarvedCopyOf(const std::string& original,
                                                  const std::vector<std::filesystem::path>& carved) {
  // Reads each carved file in turn and returns the first whose whole content equals the original,
  // so a copy that is cut short or runs past the end does not match.
  for (const auto& file : carved)
    if (test::ReadFile(file) == original) return file;
  return std::nullopt;
}

TEST(PhotoCommand, EveryJpegOfTheSampleCardComesBackWhole) {
  test::TempDir dest;
  const auto result = RunCli(
      {"--json", "--image", test::SampleCard().string(), "photo", "--drive", "disk:0", "--dest", dest.Path().string()});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  const auto document = nlohmann::json::parse(result.out);
  EXPECT_EQ(document["end_message"], "Searching of files in specified disk sectors is completed.");
  EXPECT_EQ(document["end_sector"], 327680);
  EXPECT_EQ(document["stopped"], false);

  const auto carved = FilesUnder(dest / "Pellora/Photo Search/General/JPG");
  std::size_t originals = 0;
  // Walks the card's own files; each JPEG among them must have a byte-equal twin among the carved
  // files.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(test::SampleCardFiles())) {
    if (!entry.is_regular_file() || !IsJpeg(entry.path())) continue;
    ++originals;
    SCOPED_TRACE(entry.path().string());
    // Every photo of the card is stored in one piece, so it comes back byte for byte, cut where
    // the JPEG ends.
    EXPECT_TRUE(CarvedCopyOf(test::ReadFile(entry.path()), carved));
  }
  EXPECT_EQ(originals, 13u);  // present, deleted, in the deleted folder and in the lost folder
  // With every original found, an equal count means the search carved no JPEG beyond the card's
  // 13.
  EXPECT_EQ(carved.size(), originals);
  EXPECT_EQ(document["types"][0]["type"], "JPG");
  EXPECT_EQ(document["types"][0]["files"], originals);
  // Each decodes cleanly through to its end: whole, in the document and in its file list.
  EXPECT_EQ(document["verdicts"]["whole"], originals);
  EXPECT_EQ(document["verdicts"]["damaged"], 0);
  ASSERT_EQ(document["files"].size(), originals);
  for (const auto& file : document["files"]) {
    EXPECT_EQ(file["verdict"], "whole") << file["path"];
    // The size the document gives for each file must equal that file's size on disk.
    EXPECT_EQ(file["bytes"], std::filesystem::file_size(file["path"].get<std::string>()));
  }
}

TEST(PhotoCommand, PrintsTheInformationRowsAndTheSummaryPerType) {
  test::TempDir dest;
  // --range takes "start:end" in sectors; --thorough is passed on top of the range.
  const auto result = RunCli({"--image", test::SampleCard().string(), "photo", "--drive", "disk:0", "--range",
                              "8192:20000", "--dest", dest.Path().string(), "--thorough"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_THAT(result.out, HasSubstr("1. Search Type : Photo Search\n2. Start Sector : 8192\n3. End Sector : 20000\n"
                                    "4. Drive : Disk - 0\n"));
  EXPECT_THAT(result.out, HasSubstr("Searching of files in specified disk sectors is completed.\n"));
  EXPECT_THAT(result.out, HasSubstr("Files found per type:"));
  // A JPG row with two counts, then a final count of 0.
  EXPECT_THAT(result.out, ::testing::ContainsRegex("JPG +[0-9]+ +[0-9]+ +0\n"));
  // The Omitted folder is made under the mode's folder even though this range carves only part of
  // the card.
  EXPECT_TRUE(std::filesystem::is_directory(dest / "Pellora/Photo Search/Omitted"));
}

TEST(PhotoCommand, APartitionOfTheDriveTreeGivesTheRange) {
  test::TempDir dest;
  // With --partition, the range comes from the drive tree (8192 to 327680), and a Partition Type
  // row is added, which moves the later rows down by one.
  const auto result = RunCli({"--image", test::SampleCard().string(), "photo", "--drive", "disk:0", "--partition", "1",
                              "--dest", dest.Path().string()});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_THAT(result.out, HasSubstr("1. Search Type : Photo Search\n2. Partition Type : FAT32\n3. Start Sector : 8192\n"
                                    "4. End Sector : 327680\n5. Drive : Disk - 0\n"));
  const auto missing = RunCli({"--image", test::SampleCard().string(), "photo", "--drive", "disk:0", "--partition", "2",
                               "--dest", dest.Path().string()});
  EXPECT_EQ(missing.exit_code, 1);
  // The refusal names the tree item it looked for, "Partition - 2".
  EXPECT_THAT(missing.err, HasSubstr("has no item \"Partition - 2\""));
}

TEST(SignatureCommands, VideoFindsTheClipAndSignatureTheDocument) {
  struct Case {
    const char* command;
    const char* type;
    const char* original;
    const char* carved;
  };
  // Each case gives the command, its --types value (lower case "pdf" is accepted), the card's
  // original and where the first carved file of that type lands, numbered 00001.
  for (const Case& c : {Case{"video", "AVI", "DCIM/100PELLO/MVI_0007.AVI", "Video Search/General/AVI/AVI00001.AVI"},
                        Case{"signature", "pdf", "Documents/Packing list for the trip.pdf",
                             "Signature Search/General/PDF/PDF00001.PDF"}}) {
    SCOPED_TRACE(c.command);
    test::TempDir dest;
    const auto result = RunCli({"--image", test::SampleCard().string(), c.command, "--drive", "disk:0", "--types",
                                c.type, "--dest", dest.Path().string()});
    ASSERT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(test::ReadFile(dest / "Pellora" / c.carved), test::ReadFile(test::SampleCardFiles() / c.original));
    // A single file under Pellora shows that only the ticked type was carved.
    EXPECT_EQ(FilesUnder(dest / "Pellora").size(), 1u) << "only the ticked type";
  }
}

// --whole-sectors keeps the sector rule; a second run into the same destination keeps the first
// run's file and numbers on after it.
TEST(SignatureCommands, WholeSectorsThenASecondRunIntoTheSameDestination) {
  test::TempDir dest;
  const std::string original = test::ReadFile(test::SampleCardFiles() / "Documents/Packing list for the trip.pdf");
  const std::filesystem::path folder = dest / "Pellora/Signature Search/General/PDF";
  const auto first = RunCli({"--image", test::SampleCard().string(), "signature", "--drive", "disk:0", "--types", "PDF",
                             "--whole-sectors", "--dest", dest.Path().string()});
  ASSERT_EQ(first.exit_code, 0) << first.err;
  const std::string sectors = test::ReadFile(folder / "PDF00001.PDF");
  // With --whole-sectors the file keeps whole 512-byte sectors: its length is a multiple of 512,
  // longer than the PDF, and the PDF is its prefix.
  EXPECT_EQ(sectors.size() % 512, 0u);
  EXPECT_GT(sectors.size(), original.size());
  EXPECT_EQ(sectors.substr(0, original.size()), original);

  const auto second = RunCli({"--image", test::SampleCard().string(), "signature", "--drive", "disk:0", "--types",
                              "PDF", "--dest", dest.Path().string()});
  ASSERT_EQ(second.exit_code, 0) << second.err;
  // The second run, without --whole-sectors, leaves PDF00001 as it was and writes PDF00002 cut
  // where the document ends.
  EXPECT_EQ(test::ReadFile(folder / "PDF00001.PDF"), sectors);
  EXPECT_EQ(test::ReadFile(folder / "PDF00002.PDF"), original);
}

TEST(SignatureCommands, ListTypesShowsTheChecklistSorted) {
  // --list-types needs no image, drive or destination.
  const auto result = RunCli({"--json", "video", "--list-types"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  const auto types = nlohmann::json::parse(result.out)["types"];
  // At least two extensions, so that is_sorted checks an actual order.
  ASSERT_GE(types.size(), 2u);
  std::vector<std::string> extensions;
  for (const auto& type : types) extensions.push_back(type["extension"]);
  EXPECT_TRUE(std::is_sorted(extensions.begin(), extensions.end()));
  EXPECT_THAT(extensions, ::testing::Contains("MP4"));
  EXPECT_THAT(extensions, ::testing::Contains("OGV")) << "types of the advance file too";
}

TEST(CarvingCommands, RefusalsUseTheWindowsWordsAndExitStatuses) {
  test::TempDir dest;
  const std::string card = test::SampleCard().string();
  const std::string to = dest.Path().string();
  struct Case {
    std::vector<std::string> arguments;
    int exit_code;
    const char* message;
  };
  // Refusals in the program's own words exit with 1; arguments that cannot be parsed ("1x", an
  // unknown type) exit with 2.
  const std::vector<Case> cases = {
      {{"photo", "--dest", to},
       1,
       "First you need to select Physical or Logical Drive from the Tree, which you want to recover."},
      {{"photo", "--drive", "disk:0", "--range", ":100", "--dest", to},
       1,
       "Please enter the \u2018Start Sector\u2019 of the Drive."},
      {{"photo", "--drive", "disk:0", "--range", "100:100", "--dest", to},
       1,
       "The value of \u2018End Sector\u2019 cannot be less than or equal to the \u2018Start Sector\u2019 of the "
       "Drive."},
      {{"photo", "--drive", "disk:0", "--range", "100:", "--dest", to},
       1,
       "The value of \u2018End Sector\u2019 cannot be less than or equal to the \u2018Start Sector\u2019 of the "
       "Drive."},
      {{"photo", "--drive", "disk:0", "--range", "1x:5", "--dest", to}, 2, "sectors are decimal numbers"},
      {{"photo", "--drive", "disk:0", "--dest", (dest / "missing").string()},
       1,
       "Please specify the Destination path where the recovered data will be saved by clicking on 'Browse' "
       "button."},
      {{"video", "--drive", "disk:0", "--types", ",", "--dest", to},
       1,
       "Please select at least one Extension type to continue recovery process."},
      {{"signature", "--drive", "disk:0", "--types", "PDF,XYZ", "--dest", to}, 2, "\"XYZ\" is not a type"},
  };
  for (const Case& c : cases) {
    // Every case runs on the sample card, so only the arguments after --image differ.
    std::vector<std::string> arguments = {"--image", card};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const auto result = RunCli(arguments);
    // The trace is set after the run but before the expectations, so any failure below is labelled
    // with the case's message.
    SCOPED_TRACE(c.message);
    EXPECT_EQ(result.exit_code, c.exit_code);
    EXPECT_THAT(result.err, HasSubstr(c.message));
  }
}

// A destination in which the mode's folder cannot be made ("Pellora" is a file there): the search
// does not start and does not claim to have recovered anything.
TEST(CarvingCommands, ADestinationThatTakesNoFolderIsAFailure) {
  test::TempDir dest;
  // A plain file named Pellora blocks the mode's folder from being made.
  test::WriteFile(dest / "Pellora", "in the way");
  const auto result = RunCli({"--image", test::SampleCard().string(), "photo", "--drive", "disk:0", "--range", "0:2048",
                              "--dest", dest.Path().string()});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_THAT(result.err, HasSubstr("Unable to continue saving recovered data."));
  // No "Recovered into" line, since nothing was saved.
  EXPECT_THAT(result.out, ::testing::Not(HasSubstr("Recovered into")));
}

TEST(CarvingCommands, InterruptWithoutATerminalStopsCleanly) {
  test::TempDir dir;
  const auto image = dir / "large.img";
  {
    std::filesystem::create_directories(dir / "dest");
    const int fd = ::open(image.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    // A 64 GiB sparse file takes almost no disk space but keeps the search busy long enough for
    // the signal to arrive mid-run.
    ASSERT_EQ(::ftruncate(fd, 64LL << 30), 0);  // sparse: reads as zeros for a long while
    ::close(fd);
  }
  const std::string out = (dir / "out").string();
  // fork and execl instead of RunCli, so that the test holds the child's pid for kill and waitpid.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // In the child, stdin comes from /dev/null so no terminal is attached, and stdout and stderr
    // both go into one file.
    const int null_in = ::open("/dev/null", O_RDONLY);
    const int out_fd = ::open(out.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ::dup2(null_in, 0);
    ::dup2(out_fd, 1);
    ::dup2(out_fd, 2);
    const std::string dest = (dir / "dest").string();
    // PELLORA_CLI is a macro holding the path of the built tool.
    const char* cli = PELLORA_CLI;
    ::execl(cli, cli, "--no-system-drives", "--json", "--image", image.c_str(), "photo", "--drive", "disk:0", "--dest",
            dest.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // The pass folder appears once the search, and so the watch for Ctrl-C, has begun.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Polls every 20 ms for up to 60 s; when the deadline passes, SIGINT is sent anyway and the
  // checks below report the outcome.
  while (!std::filesystem::exists(dir / "dest/Pellora/Photo Search/General") &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ::kill(child, SIGINT);
  int status = 0;
  // waitpid blocks until the child ends and reaps it, so its exit status can be read.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  const std::string output = test::ReadFile(out);
  ASSERT_TRUE(WIFEXITED(status)) << output;
  EXPECT_EQ(WEXITSTATUS(status), 0) << output;
  // stderr shares the output file, so parsing starts at the first '{' to skip any text written
  // before the JSON.
  const auto document = nlohmann::json::parse(output.substr(output.find('{')));
  // An interrupt counts as a normal stop: exit status 0, with stopped set to true and the
  // "stopped" message.
  EXPECT_EQ(document["stopped"], true);
  EXPECT_EQ(document["end_message"], "Searching of files in specified disk sectors is stopped.");
}

}  // namespace
}  // namespace pellora
