// The options several commands share, each declared once: the drive, its partition, saving, the log.
#include "shared_options.hpp"

#include "run_report.hpp"

#include <CLI/CLI.hpp>

namespace pellora::cli {

// Required unless the caller says otherwise; scan passes false because --load-log can name the
// drive instead.
CLI::Option* AddDriveOption(CLI::App& command, std::string& drive, bool required) {
  CLI::Option* option = command.add_option("--drive", drive, "disk:N, vol:E, or the path of an attached image");
  if (required) option->required();
  return option;
}

CLI::Option* AddPartitionOption(CLI::App& command, std::optional<int>& partition, std::string_view help) {
  // The range check accepts partition numbers 1 to 27, both included.
  return command.add_option("--partition", partition, std::string(help))->check(CLI::Range(1, 27));
}

void AddSaveOptions(CLI::App& command, SaveOptions& options) {
  CLI::Option* save =
      command.add_option("--save", options.save, "Save what was found into this folder (on another drive)");
  CLI::Option* all = command.add_flag("--all", options.all, "Save everything found (the default with --save)");
  CLI::Option* select =
      command.add_option("--select", options.select, "Save this folder of the result tree (DCIM/100PELLO)");
  CLI::Option* select_file = command.add_option("--select-file", options.select_files,
                                                "Save this file of the result tree (DCIM/100PELLO/IMG_0001.JPG)");
  // --all, --select and --select-file all need --save. --all excludes both selections, and
  // --select excludes --select-file, so a command uses at most one way of choosing what to save.
  all->needs(save)->excludes(select)->excludes(select_file);
  select->needs(save)->excludes(select_file);
  select_file->needs(save);
  command
      .add_option("--on-conflict", options.on_conflict, "A file that exists already: overwrite, rename, skip or cancel")
      ->check(CLI::IsMember({"overwrite", "rename", "skip", "cancel"}))
      ->needs(save);
  command
      .add_option("--on-long-path", options.on_long_path,
                  "A path too long: ignore, misc (ZYD_Miscellaneous) or a folder to save into")
      ->needs(save);
  command.add_flag("--keep-dates", options.keep_dates, "Give saved files and folders the dates their entries recorded")
      ->needs(save);
  // --report needs --save, so a report comes only from runs that save.
  AddReportOption(command, options.report)->needs(save);
}

// Unlike the save options, --log-out depends on no other option.
void AddLogOutOption(CLI::App& command, std::optional<std::string>& log_out) {
  command.add_option("--log-out", log_out,
                     "Save the recovery log (FILE.DMC) of what was found, to load later instead of scanning again");
}

}  // namespace pellora::cli
