// Photo, Video and Signature Search from the second click of "Start" to the end message.
#include "app/carving_modes.hpp"

#include <memory>
#include <optional>

#include "app/search_selection.hpp"
#include "app/startup.hpp"
#include "carving/photo_search.hpp"
#include "common/output_file.hpp"
#include "common/text.hpp"
#include "rebuild/file_system_clusters.hpp"
#include "save/destination_check.hpp"
#include "state/end_message.hpp"

namespace pellora {

namespace {

// Destination + "Pellora/" + the mode's folder, made when missing; nullopt (after the message)
// when the destination folder does not exist or the mode's folder cannot be made in it.
std::optional<std::filesystem::path> PrepareModeFolder(AppState& app, const CarvingRequest& request,
                                                       std::string_view mode_folder_name) {
  // The trimmed destination must name an existing directory. An empty one, or one whose check
  // fails with an error, shows the destination-missing message and refuses the start.
  const std::filesystem::path chosen(std::string(Trim(request.destination.string())));
  std::error_code error;
  if (chosen.empty() || !std::filesystem::is_directory(chosen, error)) {
    app.ui.ShowMessage(kDestinationMissingText);
    return std::nullopt;
  }
  // Carved files written onto the card being searched would overwrite what is still to be found.
  if (!DestinationAllowed(app, request.range.device_path, chosen)) return std::nullopt;
  // For example, destination /media/out with Photo Search gives /media/out/Pellora/Photo Search.
  const std::filesystem::path mode_folder = chosen / kCarvingRootFolder / mode_folder_name;
  // A folder that cannot be made takes no file: say so now rather than search for nothing.
  std::filesystem::create_directories(mode_folder, error);
  // The result of create_directories is not tested; this check decides. A folder that already
  // existed passes, and one that could not be made refuses the start with the save-failure
  // message.
  if (!std::filesystem::is_directory(mode_folder, error)) {
    app.ui.ShowMessage(kSaveFailureText, kMessageCaption);
    return std::nullopt;
  }
  return mode_folder;
}

}  // namespace

// Known types come from both photo definition sets already in memory and from the four video and
// signature files read here, each file's lines going through AddDefinitions. The file system is
// read only over the range's start to end sector on its device.
ClusterIndexSetup ClusterIndexSetupFor(Program& app, const CarvingRange& range) {
  ClusterIndexSetup setup;
  for (const DefinitionSet* set : {&app.photo_definitions.general, &app.photo_definitions.advance})
    for (const FileType1& record : set->records) setup.known_types.Add(record);
  const DefinitionPaths& paths = app.definition_paths;
  for (const auto& file : {paths.video_general, paths.video_advance, paths.signature_general, paths.signature_advance})
    LoadDefinitionFile(
        file, [&](const std::vector<std::string>& lines) { return AddDefinitions(lines, file, setup.known_types); });
  setup.file_system = ReadFileSystemClusters(app.sectors, range.device_path, range.start_sector, range.end_sector);
  return setup;
}

// Names at most kNamed files and counts the rest. Thirteen cut files give a count line, ten named
// lines and "and 3 more.".
std::string CutFilesText(const std::vector<CarvedCut>& cut) {
  if (cut.empty()) return {};
  constexpr std::size_t kNamed = 10;
  std::string text = cut.size() == 1 ? "A file was cut short and is not counted:"
                                     : std::to_string(cut.size()) + " files were cut short and are not counted:";
  for (std::size_t i = 0; i < cut.size() && i < kNamed; ++i) {
    const CarvedCut& file = cut[i];
    text += "\n" + file.named.filename().string() + " - " + std::to_string(file.written) + " bytes written; " +
            (file.path.empty() ? "nothing of it was kept" : "kept as \"" + file.path.string() + "\"");
  }
  if (cut.size() > kNamed) text += "\nand " + std::to_string(cut.size() - kNamed) + " more.";
  return text;
}

std::optional<CarvingJob> PreparePhotoSearch(Program& app, const CarvingRequest& request) {
  const auto mode_folder = PrepareModeFolder(app, request, kPhotoSearchFolder);
  if (!mode_folder) return std::nullopt;
  // The job holds its own copy of the request. The passes capture app by reference, so the Program
  // must outlive the job until it runs.
  CarvingJob job{.request = request,
                 .mode_folder = *mode_folder,
                 .types = CarvedTypeTable::ForPhoto(app.photo_definitions),
                 .label = "searching for image data...",
                 .passes = {}};
  job.passes = [&app](CarvingServices services, CarvingJob& run) {
    std::optional<ClusterIndexSetup> index_setup;
    // The index is built on the worker when the passes run, not during preparation; without
    // rebuild_photos the passes get nullopt.
    if (run.request.options.rebuild_photos) {
      index_setup = ClusterIndexSetupFor(app, run.request.range);
      index_setup->box_types.clear();  // photos only: no movie is rebuilt
    }
    RunPhotoPasses(services, run.request.range, run.mode_folder, app.photo_definitions, run.request.thorough, run.types,
                   run.request.options, run.request.keep_dates, std::move(index_setup));
  };
  return job;
}

SignatureSearchKind SignatureKindFor(const DefinitionPaths& paths, SearchMode mode) {
  // Every mode other than kVideo gives the Signature kind.
  if (mode == SearchMode::kVideo) return {"Video", paths.video_general, paths.video_advance};
  return {"Signature", paths.signature_general, paths.signature_advance};
}

std::optional<CarvingJob> PrepareSignatureSearch(Program& app, const SignatureSearchKind& kind,
                                                 TypeChecklist& checklist, const CarvingRequest& request) {
  const auto mode_folder = PrepareModeFolder(app, request, kind.SearchTypeText());
  if (!mode_folder) return std::nullopt;
  // The table comes from the ticked rows. With none ticked, the start is refused after the mode
  // folder has already been made, but before any definition file is read.
  CarvedTypeTable types = CarvedTypeTable::ForChecklist(checklist);
  if (types.Rows().empty()) {
    app.ui.ShowMessage(kNoTypeTickedText);
    return std::nullopt;
  }
  // Shared so that the worker's lambda keeps the general definitions alive after this function
  // returns.
  auto carving = std::make_shared<DefinitionSet>();
  const DefinitionLoad general = LoadSelectedDefinitions(checklist, kind.general_file, *carving);
  if (!general.opened) {
    app.ui.ShowMessage(general.error);
    return std::nullopt;
  }
  ShowRejections(app.ui, general.rejections);
  // Frozen only after every refusal check has passed, so a refused start leaves the checklist open
  // to new rows.
  checklist.Freeze();
  CarvingJob job{.request = request,
                 .mode_folder = *mode_folder,
                 .types = std::move(types),
                 .label = "Searching for data...",
                 .passes = {}};
  // The checklist and app are captured by reference and must outlive the job. Unlike Photo Search,
  // either rebuild flag here builds the index.
  job.passes = [&app, kind, &checklist, carving](CarvingServices services, CarvingJob& run) {
    std::optional<ClusterIndexSetup> index_setup;
    if (run.request.options.rebuild_videos || run.request.options.rebuild_photos)
      index_setup = ClusterIndexSetupFor(app, run.request.range);
    const DefinitionLoad advance = RunSignaturePasses(services, run.request.range, run.mode_folder, kind, checklist,
                                                      *carving, run.types, run.request.options, std::move(index_setup));
    // A failure to open the advance file is reported after the passes and does not refuse the
    // search.
    if (!advance.opened) app.ui.ShowMessage(advance.error);
    ShowRejections(app.ui, advance.rejections);
  };
  return job;
}

CarvingReport RunCarving(Program& app, CarvingJob job, std::stop_token outside) {
  app.ui.ShowText(UiText::kHint, kCarvingStartHint);
  RunStop stop(std::move(outside));
  CarvingReport report;
  // Set before the range check, so a run refused by that check still reports started as true.
  report.started = true;
  report.mode_folder = job.mode_folder;
  UnreadableAreas unreadable;
  const UnreadableTally tally(unreadable);
  app.reporter.Guarded(job.label, "R", "2TH", [&] {
    // An empty or reversed range, such as start 100 and end 100, shows its message and runs no
    // pass; the end message still follows.
    if (job.request.range.start_sector >= job.request.range.end_sector) {
      app.ui.ShowMessage(kEndNotAfterStartText);
      return;
    }
    // The passes add finished and cut files straight into the report through the pointers handed
    // to them.
    job.passes(CarvingServices{app.ui, app.sectors, app.reporter, stop, &report.files, &report.cut}, job);
  });
  app.ui.ShowText(UiText::kHint, kCarvingFinishHint);
  report.stopped = stop.Requested();
  report.types = std::move(job.types);
  // The unreadable areas gathered during the run are summarised for the range's device, recorded
  // for the reporter, then turned into the end message's text.
  report.unreadable = unreadable.Summary(job.request.range.device_path);
  RecordUnreadable(app.reporter, job.label, "R", "2TH", report.unreadable);
  std::string more = report.unreadable.Text();
  // The cut-file text follows the unreadable text, with a blank line between them only when both
  // are present.
  if (const std::string cut = CutFilesText(report.cut); !cut.empty()) more += (more.empty() ? "" : "\n\n") + cut;
  // found is true as soon as any file was carved, even when the search was stopped.
  ShowEndMessage(app, {.found = !report.files.empty(), .stopped = report.stopped}, more);
  return report;
}

CarvingReport RunPhotoSearch(Program& app, const CarvingRequest& request, std::stop_token stop) {
  std::optional<CarvingJob> job = PreparePhotoSearch(app, request);
  // A refused preparation returns a default report, whose started is false.
  return job ? RunCarving(app, std::move(*job), std::move(stop)) : CarvingReport{};
}

CarvingReport RunSignatureSearch(Program& app, const SignatureSearchKind& kind, TypeChecklist& checklist,
                                 const CarvingRequest& request, std::stop_token stop) {
  std::optional<CarvingJob> job = PrepareSignatureSearch(app, kind, checklist, request);
  return job ? RunCarving(app, std::move(*job), std::move(stop)) : CarvingReport{};
}

}  // namespace pellora
