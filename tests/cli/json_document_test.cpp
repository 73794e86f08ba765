// The --json documents of the searches, written as they are listed, hold against the same document
// laid out whole by nlohmann: same keys in the same order, same escapes, same indentation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/cli_runner.hpp"
#include "support/fat_image.hpp"
#include "support/temp_dir.hpp"

namespace pellora {
namespace {

struct Command {
  const char* what;
  std::vector<std::string> arguments;  // after --json
  int exit_code = 0;
};

void ExpectLaidOutAsAWhole(const Command& command) {
  std::vector<std::string> arguments = {"--json"};
  arguments.insert(arguments.end(), command.arguments.begin(), command.arguments.end());
  const test::CliResult result = test::RunCli(arguments);
  ASSERT_EQ(result.exit_code, command.exit_code) << command.what << ": " << result.err;
  const nlohmann::json document = nlohmann::json::parse(result.out);
  EXPECT_EQ(result.out, document.dump(2) + "\n") << command.what;
}

TEST(JsonDocument, SearchesAndLoadedLogsPrintWhatTheWholeDocumentWouldBe) {
  test::TempDir dir;
  const std::string card = test::SampleCard().string();
  const std::string basic_log = (dir / "basic.dmc").string();
  const std::string deep_log = (dir / "deep.dmc").string();
  const std::vector<Command> commands = {
      // Deleted and lost folders, the miscellaneous folder, a log written beside.
      {"basic", {"--image", card, "basic", "--drive", "disk:0", "--partition", "1", "--log-out", basic_log}},
      // "save" follows "root".
      {"basic --save",
       {"--image", card, "basic", "--drive", "disk:0", "--partition", "1", "--save", (dir / "saved").string()}},
      // "partitions" and "range" come before "root".
      {"deep", {"--image", card, "deep", "--drive", "disk:0", "--partition", "1", "--log-out", deep_log}},
      {"load-log basic", {"--image", card, "load-log", basic_log}},
      {"load-log deep", {"--image", card, "load-log", deep_log}},
      // NTFS file rows: "record_sector" sorts after "name".
      {"basic NTFS",
       {"--image", test::NtfsFixture("ntfs-features-disk.img").string(), "basic", "--drive", "disk:0", "--partition",
        "1"}},
      // Folders of hundreds of files: a document much larger than what is gathered before writing.
      {"basic FAT32 tree",
       {"--volume-image", test::FatFixture("fat32-deleted-tree.img").string(), "basic", "--drive", "vol:D"}},
      // Nothing found: "root" is null.
      {"deep, nothing found",
       {"--image", card, "deep", "--drive", "disk:0", "--range", "0", "100", "--fs", "FAT32"},
       1},
  };
  for (const Command& command : commands) ExpectLaidOutAsAWhole(command);
}

// Names read from a medium with every kind of character JSON treats apart: quotes, backslashes,
// controls, DEL, C1 controls and letters beyond ASCII.
TEST(JsonDocument, NamesAreEscapedAsAWholeDocumentEscapesThem) {
  test::TempDir dir;
  test::FatImage image(dir / "v.img", 16, 1, 16);
  const std::vector<std::string> names = {"say \"hi\".txt", "back\\sl.txt", "a\tb\x01.txt",
                                          "del\x7f.txt",    "c1\x9b.txt",   "caf\xe9.txt"};
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string made = "made name " + std::to_string(i) + ".txt";
    image.Put(made, "x");
    test::PatchLongName(image.Path(), made, names[i]);
  }
  ExpectLaidOutAsAWhole({"odd names", {"--volume-image", image.Path().string(), "basic", "--drive", "vol:D"}});
  const auto result = test::RunCli({"--json", "--volume-image", image.Path().string(), "basic", "--drive", "vol:D"});
  const nlohmann::json document = nlohmann::json::parse(result.out);
  std::vector<std::string> listed;
  for (const auto& file : document["root"]["files"]) listed.push_back(file["name"]);
  EXPECT_EQ(listed, (std::vector<std::string>{"say \"hi\".txt", "back\\sl.txt", "a\tb\x01.txt", "del\x7f.txt",
                                              "c1\xc2\x9b.txt", "caf\xc3\xa9.txt"}));
}

}  // namespace
}  // namespace pellora
