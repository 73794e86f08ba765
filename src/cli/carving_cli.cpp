// The photo, video and signature commands' shared options and run.
#include "carving_cli.hpp"

#include "run_report.hpp"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <iomanip>
#include <iostream>
#include <utility>

#include "app/modes.hpp"
#include "interrupt_watcher.hpp"
#include "model/verdict.hpp"
#include "rebuild/unfinished_video.hpp"
#include "result_output.hpp"
#include "shared_options.hpp"
#include "storage/device_path.hpp"
#include "storage/drive_listing.hpp"
#include "terminal_text.hpp"
#include "verdict_json.hpp"

namespace pellora::cli {

namespace {

// An empty field gives nullopt, an open end of the range. Otherwise the whole field must be
// decimal. For "12x", from_chars stops at the x, so end falls short and a usage error is thrown. A
// number too large for 64 bits sets an error code and is refused the same way. whole is used only
// in the message.
std::optional<std::uint64_t> ParseSectorField(std::string_view text, std::string_view whole) {
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size())
    throw CliError("--range \"" + std::string(whole) + "\": sectors are decimal numbers, as in --range 0:2048.",
                   kExitUsage);
  return value;
}

// Maps --on-media-removed to a preset answer. "cancel" gives the default answer, and "retry"
// retries and keeps applying that answer. An empty option gives nullopt, so no answer is preset.
std::optional<MediaRemovedAnswer> MediaRemovedPolicy(std::string_view option) {
  if (option == "cancel") return MediaRemovedAnswer{};
  if (option == "retry") return MediaRemovedAnswer{.retry = true, .apply_until_done = true};
  return std::nullopt;
}

// One object per carved file, with the verdict's fields merged in. "pieces" appears only for files
// rebuilt from pieces.
nlohmann::json FilesJson(const CarvingReport& report) {
  nlohmann::json files = nlohmann::json::array();
  for (const CarvedFileRecord& file : report.files) {
    nlohmann::json entry{
        {"type", file.type_name}, {"path", file.path.string()}, {"offset", file.medium_offset}, {"bytes", file.bytes}};
    entry.update(VerdictJson(file.verdict));
    if (file.pieces > 0) entry["pieces"] = file.pieces;
    files.push_back(std::move(entry));
  }
  return files;
}

// The totals array is indexed by the VerdictKind value, and each total is keyed by that kind's
// word.
nlohmann::json VerdictTotalsJson(const CarvingReport& report) {
  const std::array<std::uint64_t, 3> totals = VerdictTotals(report.types);
  nlohmann::json json = nlohmann::json::object();
  for (const VerdictKind kind : {VerdictKind::kWhole, VerdictKind::kDamaged, VerdictKind::kUnchecked})
    json[std::string(VerdictWord(kind))] = totals[static_cast<std::size_t>(kind)];
  return json;
}

nlohmann::json TypesJson(const CarvingReport& report) {
  nlohmann::json types = nlohmann::json::array();
  for (const CarvedTypeRow& row : report.types.Rows()) {
    // files_per_pass[0] is the general pass and [1] the thorough pass, the same order PrintSummary
    // uses.
    types.push_back({{"type", row.type_name},
                     {"files", row.files_found},
                     {"general", row.files_per_pass[0]},
                     {"thorough", row.files_per_pass[1]},
                     {"folder", row.folder_name},
                     {"whole", row.verdicts[static_cast<std::size_t>(VerdictKind::kWhole)]},
                     {"damaged", row.verdicts[static_cast<std::size_t>(VerdictKind::kDamaged)]},
                     {"unchecked", row.verdicts[static_cast<std::size_t>(VerdictKind::kUnchecked)]},
                     {"last_file", row.last_file_path}});
  }
  return types;
}

nlohmann::json CutJson(const CarvingReport& report) {
  nlohmann::json cut = nlohmann::json::array();
  for (const CarvedCut& file : report.cut)
    cut.push_back({{"name", file.named.string()}, {"kept_as", file.path.string()}, {"bytes", file.written}});
  return cut;
}

// Prints a per-type table of files found, a total line, the verdict summary, the count of rebuilt
// files, and the fate of each video found without its index. failed drops the closing "Recovered
// into" line.
void PrintSummary(const CarvingReport& report, bool failed) {
  std::uint64_t general = 0;
  std::uint64_t thorough = 0;
  std::cout << "\nFiles found per type:\n"
            << "  " << std::left << std::setw(8) << "Type" << std::right << std::setw(10) << "Files" << std::setw(10)
            << "General" << std::setw(10) << "Thorough" << '\n';
  for (const CarvedTypeRow& row : report.types.Rows()) {
    // Each row's passes are added before the zero-files skip, so the Total line sums every row.
    // Its Files column is general plus thorough, not a sum of files_found.
    general += row.files_per_pass[0];
    thorough += row.files_per_pass[1];
    if (row.files_found == 0) continue;
    std::cout << "  " << std::left << std::setw(8) << row.type_name << std::right << std::setw(10) << row.files_found
              << std::setw(10) << row.files_per_pass[0] << std::setw(10) << row.files_per_pass[1] << '\n';
  }
  std::cout << "  " << std::left << std::setw(8) << "Total" << std::right << std::setw(10) << general + thorough
            << std::setw(10) << general << std::setw(10) << thorough << '\n';
  std::cout << VerdictSummary(report.types) << '\n';
  const auto rebuilt = std::count_if(report.files.begin(), report.files.end(),
                                     [](const CarvedFileRecord& file) { return file.pieces > 0; });
  if (rebuilt > 0) std::cout << "Rebuilt from their pieces: " << rebuilt << (rebuilt == 1 ? " file\n" : " files\n");
  // Videos found without their index: what became of each, by name.
  bool heading = false;
  for (const CarvedFileRecord& file : report.files) {
    const std::string& detail = file.verdict.detail;
    if (!TellsOfUnfinishedVideo(detail)) continue;
    // std::exchange returns the old value, so the heading prints only before the first matching
    // video.
    if (!std::exchange(heading, true)) std::cout << "Videos found without their index:\n";
    std::cout << "  " << TerminalText(file.path.filename().string()) << ": " << detail << '\n';
  }
  // After a failed save the files found before it are there, but the search did not recover
  // into the folder as asked.
  if (!failed) std::cout << "Recovered into " << TerminalText(report.mode_folder.string()) << '\n';
}

}  // namespace

void AddCarvingOptions(CLI::App& command, CarvingCliOptions& options) {
  AddDriveOption(command, options.drive, false);
  command.add_option("--range", options.range, "START:END sectors to scan (END not included); default: whole drive");
  AddPartitionOption(command, options.partition, "Scan this partition of the disk (its number in the drive tree)")
      ->excludes("--range");
  command.add_option("--dest", options.destination, "Existing folder to write the recovered files into");
  command
      .add_option("--on-media-removed", options.on_media_removed,
                  "Answer when the drive cannot be read: retry (and go on) or cancel; asked on a terminal")
      ->check(CLI::IsMember({"retry", "cancel"}));
  command.add_flag("--damaged-apart", options.damaged_apart,
                   "Put files whose check finds them damaged in a \"Damaged\" subfolder of their type's folder");
  AddReportOption(command, options.report);
  command.add_flag("--no-rebuild", options.no_rebuild,
                   "Leave fragmented photos and videos as carved (a photo cut after its last clean row, a video in "
                   "one piece from its signature) instead of rebuilding them from their pieces");
  command.add_flag("--whole-sectors", options.whole_sectors,
                   "Keep every sector up to the next signature or the type's maximum size instead of cutting a "
                   "file where its format ends");
}

// The text is split at its first colon. "0:2048" gives {0, 2048}, ":2048" gives {nullopt, 2048},
// and "100:" gives {100, nullopt}. In "1:2:3" the end field "2:3" fails the decimal check. No
// colon at all is a usage error.
SectorRangeFields ParseRangeFields(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos)
    throw CliError("--range \"" + std::string(text) + "\": give START:END, as in --range 0:2048.", kExitUsage);
  return {ParseSectorField(text.substr(0, colon), text), ParseSectorField(text.substr(colon + 1), text)};
}

SearchSelection ResolveSearchSelection(CliContext& context, std::string_view search_type,
                                       const CarvingCliOptions& options) {
  SearchSelectionRequest request;
  if (!options.drive.empty()) request.device_path = context.ResolveDrive(options.drive);
  if (!options.range.empty()) request.range = ParseRangeFields(options.range);
  // The drive list is consulted only when a drive is given and either a partition was chosen or
  // the resolved path reads as a volume path.
  if (!options.drive.empty() && (options.partition || ParseVolumePath(request.device_path))) {
    // A partition's range and a volume's file system come from the drive list.
    DriveListing& listing = context.ListDrives();
    SearchSelectionRequest offered = SearchRequestFor(listing, context.FindItem(options.drive, options.partition));
    // A chosen partition's range replaces any range. For a volume path only the partition type is
    // taken from the listing.
    if (options.partition) request.range = offered.range;
    request.partition_type = std::move(offered.partition_type);
  }
  SearchSelectionOutcome outcome = SelectSearchRange(context.app.devices, search_type, request);
  // With no selection, the outcome's message becomes the error.
  if (!outcome.selection) throw CliError(outcome.message);
  return std::move(*outcome.selection);
}

// Sets the mode, resolves the selection (which may throw CliError), builds the request from the
// options, and runs the search through run under an interrupt watcher. It then prints JSON or a
// summary and finishes the report when one was asked for.
int RunCarvingCommand(CliContext& context, SearchMode mode, std::string_view search_type,
                      const CarvingCliOptions& options,
                      const std::function<CarvingReport(const CarvingRequest&, std::stop_token)>& run) {
  Program& app = context.app;
  app.mode.Set(mode);
  const SearchSelection selection = ResolveSearchSelection(context, search_type, options);
  if (!context.options.json)
    for (const auto& [label, value] : selection.information) std::cout << label << TerminalText(value) << '\n';
  // The flush happens in both modes, before the run starts, so the selection lines come out ahead
  // of anything the search prints.
  std::cout << std::flush;
  context.ui.SetMediaRemovedAnswer(MediaRemovedPolicy(options.on_media_removed));

  CarvingRequest request;
  request.range = {selection.device_path, selection.start_sector, selection.end_sector};
  request.destination = options.destination;
  // Both flags are negations: --whole-sectors turns off cutting at the format's end, and
  // --no-rebuild turns off rebuilding photos and videos alike.
  request.options.cut_at_format_end = !options.whole_sectors;
  request.options.rebuild_photos = !options.no_rebuild;
  request.options.rebuild_videos = !options.no_rebuild;
  request.options.damaged_apart = options.damaged_apart;
  request.options.reference_videos.assign(options.references.begin(), options.references.end());
  // Digests are asked for only when a report will be written.
  request.options.digests = options.report.has_value();
  std::optional<RecoveryReport> document;
  if (options.report) document = StartReport(context, selection.device_path);
  CarvingReport report;
  bool interrupted = false;
  {
    std::stop_source stop;
    InterruptWatcher watcher(context.ui, std::string(kStopSearchingQuestion), [&stop] { stop.request_stop(); });
    report = run(request, stop.get_token());
    // The watcher is asked for a stop request while it still exists, inside the block.
    interrupted = watcher.StopRequested();
  }
  context.ui.FinishProgress();
  // A search that never started prints nothing and fails.
  if (!report.started) return kExitFailed;

  if (context.options.json) {
    nlohmann::json information = nlohmann::json::array();
    // Each label is joined to its value directly, as in the text lines printed above.
    for (const auto& [label, value] : selection.information) information.push_back(label + value);
    CliContext::PrintJson({{"search", search_type},
                           {"drive", selection.device_path},
                           {"start_sector", selection.start_sector},
                           {"end_sector", selection.end_sector},
                           {"information", information},
                           {"folder", report.mode_folder.string()},
                           {"stopped", report.stopped},
                           {"end_message", context.ui.LastEndMessage()},
                           {"unreadable", UnreadableJson(report.unreadable)},
                           {"cut", CutJson(report)},
                           {"types", TypesJson(report)},
                           {"verdicts", VerdictTotalsJson(report)},
                           {"files", FilesJson(report)}});
  }
  // A stop the person asked for is a finished search; any other stop (a failed save, Cancel in
  // the media-removed window) means the work could not be done.
  const bool failed = report.stopped && !interrupted;
  if (!context.options.json) PrintSummary(report, failed);
  bool reported = true;
  if (document) {
    document->files = ReportedCarvedFiles(report.files, report.cut);
    // The report is finished even after a failure, with text that tells a stop from a failure.
    reported = FinishReport(*document, *options.report, CarvingOutcomeText(report.stopped, failed));
  }
  return failed || !reported ? kExitFailed : kExitDone;
}

}  // namespace pellora::cli
