// pellora-cli scan: Scan Card, the one road: every partition read, formatted and lost file systems
// searched, the rest carved; what it found printed by folder and by type, maybe recovered.

#include <CLI/CLI.hpp>

#include <unistd.h>

#include <cerrno>

#include <iostream>
#include <map>
#include <memory>
#include <stop_token>

#include "app/modes.hpp"
#include "app/scan_card.hpp"
#include "app/scan_card_log.hpp"
#include "app/scan_card_save.hpp"
#include "app/startup.hpp"
#include "cli_context.hpp"
#include "interrupt_watcher.hpp"
#include "model/verdict.hpp"
#include "recoverylog/log_messages.hpp"
#include "recoverylog/log_session.hpp"
#include "result_output.hpp"
#include "save/destination_check.hpp"
#include "state/found_results.hpp"
#include "storage/source_medium.hpp"
#include "terminal_text.hpp"
#include "verdict_json.hpp"

namespace pellora::cli {

namespace {

// The parsed flags of one scan. drive stays empty when only --load-log is given, and each optional
// stays unset when its flag is absent.
struct ScanOptions {
  std::string drive;
  std::optional<std::string> save;
  std::optional<std::string> log_out;
  std::optional<std::string> load_log;
};

// Where the carving writes while the scan runs: inside the folder Recover fills (so that keeping a
// file is a rename), else a folder of its own under the temporary folder; removed at the end.
class WorkFolder {
 public:
  // Creates the folder and its parents with errors swallowed, so a folder that cannot be created
  // is not reported here.
  explicit WorkFolder(std::filesystem::path path) : path_(std::move(path)) {
    std::error_code ignored;
    std::filesystem::create_directories(path_, ignored);
  }
  // Removes the folder and all it holds, errors ignored; as a local of RunScan this happens when
  // RunScan returns or unwinds, after the carved files were saved.
  ~WorkFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  // Copying is deleted so one object owns the folder; a copy would remove it a second time, the
  // first removal happening while the other still used the path.
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Any road other than kBasic is written "deep" in the JSON document.
std::string_view RoadWord(ScanRoad road) { return road == ScanRoad::kBasic ? "basic" : "deep"; }

// A file at the root has an empty folder and is shown by its name alone, with no leading slash;
// folder "DCIM/100" and name "A.JPG" give "DCIM/100/A.JPG".
std::string PathOf(const ScanNamedFile& file) {
  return file.folder.empty() ? file.row.name : file.folder + "/" + file.row.name;
}

// "Partition at sector 32768 (exFAT, read by its file system)"
std::string PartTitle(const ScanCardPart& part) {
  return "Partition at sector " + std::to_string(part.place.start) + " (" + part.file_system.Text() + ", " +
         (part.road == ScanRoad::kBasic ? "read by its file system" : "rebuilt from what was left of it") + ")";
}

// The carved files by type, in the order types were first found.
std::vector<std::pair<std::string, std::vector<const ScanCarvedFile*>>> ByType(const ScanCardResult& result) {
  // A linear search keeps the types in first-found order. Carved types JPG, MP4, JPG give [(JPG,
  // [1st, 3rd]), (MP4, [2nd])]. The pointers point into result.carved, so the groups must not
  // outlive result.
  std::vector<std::pair<std::string, std::vector<const ScanCarvedFile*>>> groups;
  for (const ScanCarvedFile& file : result.carved) {
    auto at =
        std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == file.record.type_name; });
    // A type seen for the first time gets an empty group at the end, and the iterator to it
    // receives the file.
    if (at == groups.end()) at = groups.insert(groups.end(), {file.record.type_name, {}});
    at->second.push_back(&file);
  }
  return groups;
}

// For each partition n, prints its title and then the named files whose part equals n, so every
// file's part must index result.parts. The carved files follow grouped by type, then the counts
// line. Text read from the medium goes through TerminalText.
void PrintResult(const ScanCardResult& result) {
  for (std::size_t n = 0; n < result.parts.size(); ++n) {
    std::cout << TerminalText(PartTitle(result.parts[n])) << '\n';
    for (const ScanNamedFile& file : result.named) {
      if (file.part != n) continue;
      std::cout << "  " << TerminalText(PathOf(file)) << "  (" << file.row.size << " bytes"
                << (file.row.deleted ? ", deleted" : "") << ", " << VerdictText(file.verdict) << ")\n";
    }
  }
  if (!result.carved.empty()) {
    std::cout << kFoundByContent << '\n';
    for (const auto& [type, files] : ByType(result)) {
      std::cout << "  " << TerminalText(type) << " (" << files.size() << ")\n";
      for (const ScanCarvedFile* file : files)
        std::cout << "    at byte " << file->record.medium_offset << "  (" << file->record.bytes << " bytes, "
                  << VerdictText(file->record.verdict) << ")\n";
    }
  }
  // " (stopped)" marks counts of a scan that was interrupted before it ended.
  std::cout << ScanCountsText(result.counts) << (result.stopped ? " (stopped)" : "") << '\n';
}

// Builds the same grouping as PrintResult as JSON. Each file row starts from VerdictJson, and
// update() adds the listed fields, overwriting any key of the same name. found_by_content is a
// JSON object keyed by type name, which nlohmann::json keeps sorted by key, so there the types
// come out in alphabetical order, not first-found order.
nlohmann::json ResultJson(const ScanCardResult& result, const std::string& device_path) {
  nlohmann::json parts = nlohmann::json::array();
  for (std::size_t n = 0; n < result.parts.size(); ++n) {
    const ScanCardPart& part = result.parts[n];
    nlohmann::json files = nlohmann::json::array();
    for (const ScanNamedFile& file : result.named) {
      if (file.part != n) continue;
      nlohmann::json row = VerdictJson(file.verdict);
      row.update({{"path", PathOf(file)},
                  {"size", file.row.size},
                  {"date", file.row.date},
                  {"time", file.row.time},
                  {"deleted", file.row.deleted},
                  {"kind", ScanKindWord(file.kind)}});
      files.push_back(std::move(row));
    }
    parts.push_back({{"road", RoadWord(part.road)},
                     {"file_system", part.file_system},
                     {"start_sector", part.place.start},
                     {"end_sector", part.place.end},
                     {"files", std::move(files)}});
  }
  nlohmann::json by_content = nlohmann::json::object();
  for (const auto& [type, files] : ByType(result)) {
    nlohmann::json rows = nlohmann::json::array();
    for (const ScanCarvedFile* file : files) {
      nlohmann::json row = VerdictJson(file->record.verdict);
      row.update({{"medium_offset", file->record.medium_offset},
                  {"size", file->record.bytes},
                  {"kind", ScanKindWord(file->kind)}});
      rows.push_back(std::move(row));
    }
    by_content[type] = std::move(rows);
  }
  const ScanCounts& c = result.counts;
  return {{"drive", device_path},
          {"parts", std::move(parts)},
          {"found_by_content", std::move(by_content)},
          {"counts",
           {{"photos", c.photos},
            {"videos", c.videos},
            {"documents", c.documents},
            {"others", c.others},
            {"bytes", c.bytes}}},
          {"stopped", result.stopped}};
}

// The files found by name, each part through the save engine into folder (a folder per partition
// where the card has several), with their dates; a file already there under its name is kept.
bool SaveNamed(CliContext& context, ScanCardResult& result, const std::filesystem::path& folder,
               const std::string& device_path) {
  // Stays true only while every part's SaveResults succeeded.
  bool all_written = true;
  for (std::size_t n = 0; n < result.parts.size(); ++n) {
    ScanCardPart& part = result.parts[n];
    // With one partition, files go straight into folder; with several, each gets its own
    // subfolder, such as "Partition at sector 32768".
    const std::filesystem::path into =
        result.parts.size() == 1 ? folder : folder / ("Partition at sector " + std::to_string(part.place.start));
    std::error_code ignored;
    std::filesystem::create_directories(into, ignored);
    // The device path and this part's results and volumes are installed into the app before
    // SaveResults reads them back through ResultFiles; the move leaves result.parts[n] without its
    // results afterwards.
    context.app.current_device_path = device_path;
    InstallFound(context.app, std::move(part.results), std::move(part.volumes));
    SaveOptions options;
    options.save = into.string();
    options.all = true;
    options.keep_dates = true;
    options.on_conflict = "skip";
    // SaveResults is placed before && so that it still runs for the later parts after an earlier
    // part failed; the reverse order would short-circuit and skip them.
    all_written = SaveResults(context, options, ResultFiles(context.app)) && all_written;
  }
  return all_written;
}

// The log named by --load-log, read, its drive found among those present now.
ScanCardLog LoadScanLog(CliContext& context, const std::string& path) {
  // The drive listing is taken first so that the drive named in the log can be matched against the
  // drives present now.
  const DriveListing& listing = context.ListDrives(SearchMode::kBasic);
  ScanCardLog log = ReadScanCardLog(path, PresentDrivesOfListing(listing), context.ui);
  // errno is read straight away, before any later call can change it, so the message names the
  // reason for the open failure.
  if (log.end == LogLoadEnd::kCannotOpen) throw CliError(LogCannotBeOpenedText(path, errno));
  // A non-empty declined text ends the command with that text, followed by the note that nothing
  // was loaded.
  if (!log.declined.empty())
    throw CliError(TerminalText(log.declined, true) + "\nNo (the default; --yes answers Yes): nothing was loaded.");
  return log;
}

// Picks the drive from the log or from --drive and checks the destination. It then prepares the
// work folder and either scans or rebuilds the result from the log, with Ctrl-C able to stop it.
// After that it writes the log, prints or builds JSON, and saves. The exit code is kExitFailed
// when nothing was found or any write failed.
int RunScan(CliContext& context, const ScanOptions& options) {
  Program& app = context.app;
  std::optional<ScanCardLog> log;
  int item = -1;
  std::string device_path;
  if (options.load_log) {
    log = LoadScanLog(context, *options.load_log);
    // A log that was read but not fully loaded ends the run as failed, with no message added here.
    if (log->end != LogLoadEnd::kLoaded) return kExitFailed;
    device_path = log->device_path;
    // -1 stands for a drive of the log that the listing does not hold.
    item = app.drive_listing.tree.FindDrive(device_path).value_or(-1);
  } else {
    if (options.drive.empty()) throw CliError("Give the drive to scan (--drive) or a log of a scan (--load-log).");
    context.ListDrives(SearchMode::kBasic);
    item = context.FindItem(options.drive, std::nullopt);
    device_path = context.ResolveDrive(options.drive);
  }
  // Taken once, so the folder name and BeginScanCard see the same time.
  const std::time_t now = std::time(nullptr);

  std::optional<std::filesystem::path> folder;
  if (options.save) {
    const std::filesystem::path chosen(*options.save);
    std::error_code error;
    // The error_code overload does not throw; a missing path or a failed check both count as not a
    // directory.
    if (!std::filesystem::is_directory(chosen, error)) throw CliError(std::string(kInvalidDestinationText));
    // Nothing is written onto the card being recovered, however it is reached; the refusal is said.
    if (!DestinationAllowed(app, device_path, chosen)) return kExitFailed;
  }
  const DriveItem& drive = app.drive_listing.tree.Item(item);
  const std::string card_name = drive.info ? drive.info->volume_label : std::string();
  // The result folder is a new folder, named after the card's label and now, inside the chosen
  // one; the label is empty when the drive has no info.
  if (options.save) folder = std::filesystem::absolute(*options.save) / ScanFolderName(card_name, now);
  // Without --save, the process id keeps two runs from sharing a temporary folder.
  const WorkFolder work(folder ? *folder / ".scan-in-progress"
                               : TemporaryFolder() / ("pellora-scan-" + std::to_string(::getpid())));

  std::optional<ScanCardRequest> request = BeginScanCard(app, item, work.Path(), now);
  // A scan that cannot begin is reported as no drive being selected.
  if (!request) throw CliError(std::string(kSelectDriveFirst));
  ScanCardResult result;
  {
    std::stop_source stop;
    InterruptWatcher watcher(context.ui, std::string(kStopSearchingQuestion), [&stop] { stop.request_stop(); });
    const ScanCardServices services{.sectors = app.sectors,
                                    .ui = context.ui,
                                    .reporter = app.reporter,
                                    .progress = [&](const ScanProgress& progress) {
                                      // Each progress step is shown as status text: the step's
                                      // name, a colon, and the counts so far.
                                      context.ui.ShowText(UiText::kStatus, std::string(ScanStepText(progress.step)) +
                                                                               ": " + ScanCountsText(progress.counts));
                                    }};
    if (log) {
      ScanCardFromLog loaded = ScanResultOfLog(std::move(*log), *request, services, stop.get_token());
      result = std::move(loaded.result);
      // Files found by content that could not be rebuilt from the log are counted, and the person
      // is told to scan again.
      if (loaded.not_remade > 0)
        app.ui.ShowMessage(std::to_string(loaded.not_remade) +
                           " files found by content could not be read again as the scan wrote them (the card "
                           "changed since); scan the card again to find them.");
      app.ui.ShowMessage(kLogLoaded);
    } else {
      result = RunScanCard(*request, services, stop.get_token());
    }
  }
  // Clears the progress line so that the printed results do not start in its middle.
  context.ui.FinishProgress();
  // The log is written before Recover moves the files found by content away.
  const bool log_written =
      !options.log_out || (!result.Empty() && SaveScanCardLog(app, item, *options.log_out, result));

  nlohmann::json document;
  if (context.options.json)
    document = ResultJson(result, device_path);
  else
    PrintResult(result);
  bool saved = true;
  // Saving happens only with --save and something found; the named files are saved before the
  // carved ones.
  if (folder && !result.Empty()) {
    saved = SaveNamed(context, result, *folder, device_path);
    const CarvedSaveReport carved = SaveCarvedFiles(result.carved, *folder);
    // The run counts as saved only when the named files were written and no carved file failed.
    saved = saved && carved.failed == 0;
    if (context.options.json) {
      document["save"] = {{"folder", folder->string()},
                          {"carved_written", carved.written},
                          {"carved_same_skipped", carved.same_skipped},
                          {"carved_failed", carved.failed}};
    } else {
      std::cout << "Saved into " << TerminalText(folder->string()) << " (" << carved.written
                << " found by content written, " << carved.same_skipped << " already there)\n";
    }
  }
  if (context.options.json) CliContext::PrintJson(document);
  if (result.Empty() && !context.options.json) std::cout << kScanNothingFound << '\n';
  // A scan that found files, given neither --save nor --log-out, returns kExitDone; finding
  // nothing returns kExitFailed even though nothing else failed.
  return result.Empty() || !saved || !log_written ? kExitFailed : kExitDone;
}

}  // namespace

void AddScanCommand(CLI::App& cli, CommandRun& chosen) {
  // A shared_ptr lets the options outlive this function; both nested lambdas hold a copy of it.
  auto options = std::make_shared<ScanOptions>();
  CLI::App* command = cli.add_subcommand(
      "scan", "Scan Card: find the photos, videos and files of a card, deleted or formatted, in one road");
  // --drive is not required, because --load-log can stand in for it; RunScan rejects a run that
  // gives neither.
  CLI::Option* drive = AddDriveOption(*command, options->drive, false);
  command->add_option("--save", options->save,
                      "Recover everything found into a folder named after the card and the day, inside this folder "
                      "(on another drive)");
  command->add_option("--log-out,--save-log", options->log_out,
                      "Save the scan's whole result as a recovery log (FILE.DMC), to save from it later without "
                      "scanning again");
  // A loaded log already names its drive, and rewriting the log it came from is refused, so
  // --load-log excludes both --drive and --log-out.
  command
      ->add_option("--load-log", options->load_log,
                   "Load the log of a scan (FILE.DMC) instead of scanning the card again; the card must be attached")
      ->excludes("--log-out")
      ->excludes(drive);
  // Parsing only stores the run in chosen; RunScan runs later, when the caller has a CliContext to
  // hand it.
  command->callback([options, &chosen] { chosen = [options](CliContext& c) { return RunScan(c, *options); }; });
}

}  // namespace pellora::cli
