// The options several commands share, each declared once: the drive, its partition, saving, the log.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace pellora::cli {

// --drive: disk:N, vol:E, or the path of an attached image.
CLI::Option* AddDriveOption(CLI::App& command, std::string& drive, bool required = true);
// --partition: a partition of the disk by its number in the drive tree ("Partition - 1").
CLI::Option* AddPartitionOption(CLI::App& command, std::optional<int>& partition,
                                std::string_view help = "The partition's number in the drive tree");

// The saving options of the search commands.
struct SaveOptions {
  std::optional<std::string> save;
  bool all = false;
  std::vector<std::string> select;
  std::vector<std::string> select_files;
  std::optional<std::string> on_conflict;
  std::optional<std::string> on_long_path;
  bool keep_dates = false;
  std::optional<std::string> report;  // --report FILE.xml
};
void AddSaveOptions(CLI::App& command, SaveOptions& options);

// --log-out FILE.DMC of the search commands: the recovery log of what the search found.
void AddLogOutOption(CLI::App& command, std::optional<std::string>& log_out);

}  // namespace pellora::cli
