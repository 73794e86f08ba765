// pellora-cli deep: Deep Search of a partition, disk or sector range, printed as a folder tree, maybe saved.

#include <CLI/CLI.hpp>

#include <ctime>
#include <iostream>
#include <memory>
#include <stop_token>

#include "app/deep_search_run.hpp"
#include "app/modes.hpp"
#include "cli_context.hpp"
#include "interrupt_watcher.hpp"
#include "result_output.hpp"
#include "search/deep_search.hpp"

namespace pellora::cli {

namespace {

// range is either empty or exactly START END, since --range takes two values.
struct DeepOptions {
  std::string drive;
  std::optional<int> partition;
  std::vector<std::uint64_t> range;  // START END
  std::optional<std::string> file_system;
  SaveOptions saving;
  std::optional<std::string> log_out;
};

// "Search selected Drive's file system as:" — its items in order; "Unknown" is none.
std::optional<int> FileSystemChoice(const DeepOptions& options) {
  // Without --fs no item is chosen, and ValidateDeepStart decides from the drive itself.
  if (!options.file_system) return std::nullopt;
  if (*options.file_system == "FAT16") return 0;
  if (*options.file_system == "FAT32") return 1;
  if (*options.file_system == "NTFS") return 2;
  if (*options.file_system == "exFAT") return 3;
  // The --fs check lets only "Unknown" reach this line, so it becomes item 4, the last in the
  // list.
  return 4;
}

// The selected drive validated in Deep mode, and --range START END in place of its own extent.
bool Validate(CliContext& context, const DeepOptions& options) {
  // Lists the drives in Deep mode and selects the drive or partition; an unknown name or partition
  // throws CliError here.
  context.SelectDrive(options.drive, options.partition, SearchMode::kDeep);
  std::optional<SectorSpan> range;
  // Both indexes exist because --range takes exactly two values.
  if (!options.range.empty()) range = SectorSpan{.start = options.range[0], .end = options.range[1]};
  // With a range the person has chosen the disk's sectors already: the whole-disk prompt, which
  // offers just that, is answered for them.
  const bool answer_yes = context.options.yes;
  // The whole-disk prompt is answered Yes only for this validation; the next line restores the
  // --yes setting, so later questions, such as saving, keep the person's own answer.
  if (range) context.ui.SetAnswerYes(true);
  const bool validated = ValidateDeepStart(context.app, FileSystemChoice(options), range);
  context.ui.SetAnswerYes(answer_yes);
  return validated;
}

int RunDeep(CliContext& context, const DeepOptions& options) {
  AppState& app = context.app;
  if (!Validate(context, options)) return kExitFailed;

  // The request takes the current time along with the selection that was just validated.
  const DeepSearchRequest request = BeginDeepSearch(app, std::time(nullptr));
  DeepSearchResult found;
  {
    // The watcher lives only for this block, so the SIGINT handler is put back before progress
    // ends and output starts.
    std::stop_source stop;
    InterruptWatcher watcher(context.ui, std::string(kStopSearchingQuestion), [&stop] { stop.request_stop(); });
    found = RunDeepSearch(request, app.sectors, app.ui, app.reporter, stop.get_token());
  }
  context.ui.FinishProgress();
  // The counts are copied now because found is moved into app on the next line.
  const std::size_t boot_sectors = found.boot_sectors_found;
  const std::size_t directories = found.directories_found;
  InstallDeepSearchResult(app, std::move(found));

  const FileLister files = ResultFiles(app);
  if (!context.options.json) PrintResultTree(app, files);
  const bool logged = WriteLogOut(context, options.log_out);
  // A search with no result nodes skips saving and ends with kExitFailed.
  const bool empty = app.results.nodes.Size() == 0;
  // Short-circuits: SaveResults runs only when saving was asked for and something was found;
  // otherwise saving counts as done.
  const bool saved = !options.saving.save || empty || SaveResults(context, options.saving, files);
  if (context.options.json) {
    // When volumes were installed, the partition that was searched is reported; otherwise the
    // selection, e.g. a bare sector range.
    const PartitionParams& searched = app.volumes ? app.volumes->Partition() : app.selection;
    nlohmann::json document = {{"file_system", searched.FileSystemName},
                               {"range", {searched.RangeStart, searched.RangeEnd}},
                               {"boot_sectors_found", boot_sectors},
                               {"directories_found", directories},
                               {"partitions", PartitionsJson(app)},
                               {"message", context.ui.LastEndMessage()},
                               {"unreadable", UnreadableJson(app.search_unreadable)}};
    if (options.saving.save && !empty) document["save"] = SaveJson(app);
    PrintResultDocument(app, files, document);
  }
  // Exit 1 for no results, a failed save or a failed log write; otherwise 0.
  return empty || !saved || !logged ? kExitFailed : kExitDone;
}

}  // namespace

// The options live in a shared_ptr because both the parse callback and the chosen run function
// hold them after this function returns.
void AddDeepCommand(CLI::App& cli, CommandRun& chosen) {
  auto options = std::make_shared<DeepOptions>();
  CLI::App* command = cli.add_subcommand(
      "deep",
      "Deep Search: read every sector for lost FAT, NTFS and exFAT file systems and rebuild their folder trees");
  AddDriveOption(*command, options->drive);
  CLI::Option* partition = AddPartitionOption(*command, options->partition);
  command->add_option("--range", options->range, "Search the sectors START (included) to END (not included)")
      ->expected(2)
      ->excludes(partition);
  command
      ->add_option("--fs", options->file_system,
                   "Search the drive as this file system (needed when its type is not recognised)")
      ->check(CLI::IsMember({"FAT16", "FAT32", "NTFS", "exFAT", "Unknown"}));
  AddSaveOptions(*command, options->saving);
  AddLogOutOption(*command, options->log_out);
  command->callback([options, &chosen] { chosen = [options](CliContext& c) { return RunDeep(c, *options); }; });
}

}  // namespace pellora::cli
