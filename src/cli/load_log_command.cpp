// pellora-cli load-log: a recovery log loaded instead of scanning again, printed as the search was.

#include <CLI/CLI.hpp>

#include <memory>

#include "app/deep_search_run.hpp"
#include "cli_context.hpp"
#include "recoverylog/log_messages.hpp"
#include "recoverylog/log_session.hpp"
#include "result_output.hpp"
#include "search/file_list_filler.hpp"
#include "terminal_text.hpp"

namespace pellora::cli {

namespace {

// log is the positional path of the recovery log; saving holds the shared save options.
struct LoadLogOptions {
  std::string log;
  SaveOptions saving;
};

// The log's header decides the mode. The drives are listed in that mode, the log is loaded against
// the drives present, then the tree is printed or emitted as JSON, and the result may be saved.
int RunLoadLog(CliContext& context, const LoadLogOptions& options) {
  AppState& app = context.app;
  // As when the desktop program is started with a log: its own mode's window loads it.
  const LogHeaderMode header = ReadLogFileMode(options.log);
  // A log that cannot be opened ends the command with CliError and the reason from the header
  // read.
  if (!header.opened) throw CliError(LogCannotBeOpenedText(options.log, header.error));
  // The log opened but names no mode. That is either a log from a card scan or a damaged log; the
  // message says which, and the command fails without loading anything.
  if (!header.mode) {
    app.ui.ShowMessage(header.scan_card ? kLogOfScanCard : kLogCorrupted);
    return kExitFailed;
  }
  const SearchMode mode = *header.mode;
  // Listing in the log's own mode gives LoadRecoveryLog the drives present to match against the
  // log.
  const DriveListing& listing = context.ListDrives(mode);
  LogLoad load = LoadRecoveryLog(app, options.log, PresentDrivesOfListing(listing));
  // Any question that was declined is reported, and the command ends with nothing loaded.
  if (!load.declined.empty())
    throw CliError(TerminalText(load.declined, true) + "\nNo (the default; --yes answers Yes): nothing was loaded.");
  // Every other end short of a full load fails quietly here.
  if (load.end != LogLoadEnd::kLoaded) return kExitFailed;

  const FileLister files = ResultFiles(app);
  if (!context.options.json) PrintResultTree(app, files);
  // An empty tree skips saving but, unlike deep, is not a failure by itself.
  const bool empty = app.results.tree.Empty();
  const bool saved = !options.saving.save || empty || SaveResults(context, options.saving, files);
  if (context.options.json) {
    nlohmann::json document = {{"mode", mode == SearchMode::kDeep ? "deep" : "basic"},
                               {"file_system", app.volumes->Partition().FileSystemName},
                               {"drive", app.current_device_path},
                               {"message", kLogLoaded}};
    // Only Deep logs add their partitions list to the document.
    if (mode == SearchMode::kDeep) document["partitions"] = PartitionsJson(app);
    if (options.saving.save && !empty) document["save"] = SaveJson(app);
    PrintResultDocument(app, files, document);
  }
  // The exit status depends only on saving: 0 unless a requested save failed.
  return saved ? kExitDone : kExitFailed;
}

}  // namespace

// The shared_ptr keeps the options alive for the callback and the chosen run function after this
// function returns.
void AddLoadLogCommand(CLI::App& cli, CommandRun& chosen) {
  auto options = std::make_shared<LoadLogOptions>();
  CLI::App* command = cli.add_subcommand(
      "load-log", "Load a recovery log (FILE.DMC) instead of scanning the drive again, and save from it");
  command->add_option("log", options->log, "The recovery log saved by basic or deep --log-out")->required();
  AddSaveOptions(*command, options->saving);
  command->callback([options, &chosen] { chosen = [options](CliContext& c) { return RunLoadLog(c, *options); }; });
}

}  // namespace pellora::cli
