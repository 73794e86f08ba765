// pellora-cli basic: Basic Search of a FAT, NTFS or exFAT partition, printed as a folder tree, maybe saved.

#include <CLI/CLI.hpp>

#include <iostream>
#include <memory>
#include <stop_token>

#include "app/modes.hpp"
#include "app/validate_selection.hpp"
#include "cli_context.hpp"
#include "interrupt_watcher.hpp"
#include "result_output.hpp"
#include "search/basic_search.hpp"
#include "search/file_list_filler.hpp"
#include "terminal_text.hpp"

namespace pellora::cli {

namespace {

// Filled by the options AddBasicCommand registers and read by RunBasic once the command is chosen.
// An unset partition or log_out means the option was not given.
struct BasicOptions {
  std::string drive;
  std::optional<int> partition;
  SaveOptions saving;
  std::optional<std::string> log_out;
};

// Selects the drive, checks that a Basic Search may start, runs it under an interrupt watcher,
// then prints the tree (or one JSON document), writes the log and saves. Any refusal, unrecognised
// file system, empty result, failed log or failed save gives kExitFailed.
int RunBasic(CliContext& context, const BasicOptions& options) {
  AppState& app = context.app;
  context.SelectDrive(options.drive, options.partition);
  const Validation validation = ValidateBasicStart(app);
  if (validation == Validation::kRefused) return kExitFailed;
  if (validation == Validation::kUnrecognised) {
    // In JSON mode an unrecognised partition still yields a document, with a null root, so a
    // reader gets the file system name and the message.
    if (context.options.json)
      CliContext::PrintJson({{"file_system", app.selection.FileSystemName.Text()},
                             {"message", context.ui.LastEndMessage()},
                             {"root", nullptr}});
    return kExitFailed;
  }

  BasicSearchOutcome outcome;
  {
    // The block limits the watcher and its stop source to the search itself, so the stop question
    // is tied to the search only.
    std::stop_source stop;
    InterruptWatcher watcher(context.ui, std::string(kStopSearchingQuestion), [&stop] { stop.request_stop(); });
    outcome = RunBasicSearch(app, stop.get_token());
  }
  context.ui.FinishProgress();

  const FileLister files = ResultFiles(app);
  if (!context.options.json) PrintResultTree(app, files);
  const bool logged = WriteLogOut(context, options.log_out);
  // With no save asked for, the save counts as done and cannot fail the exit code.
  const bool saved = !options.saving.save || SaveResults(context, options.saving, files);
  if (context.options.json) {
    // Once volumes were found, their partition's parameters name the file system searched;
    // otherwise the selection's are used.
    const PartitionParams& searched = app.volumes ? app.volumes->Partition() : app.selection;
    nlohmann::json document = {{"file_system", searched.FileSystemName.Text()},
                               {"message", context.ui.LastEndMessage()},
                               {"unreadable", UnreadableJson(app.search_unreadable)}};
    if (options.saving.save) document["save"] = SaveJson(app);
    PrintResultDocument(app, files, document);
  }
  // The log and the save are both attempted before the exit code is chosen, so one failing does
  // not skip the other.
  return outcome.results_empty || !saved || !logged ? kExitFailed : kExitDone;
}

}  // namespace

void AddBasicCommand(CLI::App& cli, CommandRun& chosen) {
  // The options are shared because the callback lambdas keep them after this function returns,
  // until the chosen command runs.
  auto options = std::make_shared<BasicOptions>();
  CLI::App* command =
      cli.add_subcommand("basic", "Basic Search: rebuild the folder tree of a FAT, NTFS or exFAT partition");
  AddDriveOption(*command, options->drive);
  AddPartitionOption(*command, options->partition);
  AddSaveOptions(*command, options->saving);
  AddLogOutOption(*command, options->log_out);
  // The callback only records which run to do; the search runs later, when chosen is called with
  // the context.
  command->callback([options, &chosen] { chosen = [options](CliContext& c) { return RunBasic(c, *options); }; });
}

}  // namespace pellora::cli
