// Basic Search: the worker that rebuilds the folder tree of a recognised partition, and its hand-over.
#include "search/basic_search.hpp"

#include <ctime>

#include "common/progress.hpp"
#include "exfat/volume_tree.hpp"
#include "fat/lost_folder_scan.hpp"
#include "found/exfat_volumes.hpp"
#include "found/fat_volumes.hpp"
#include "found/ntfs_volumes.hpp"
#include "ntfs/mft_scan.hpp"
#include "recognition/compute_partition_params.hpp"
#include "recognition/rebuild_fat_params.hpp"
#include "search/store_and_arrange.hpp"
#include "state/found_results.hpp"

namespace pellora {

namespace {

// What the worker reads with, and what it fills.
struct Search {
  const BasicSearchRequest& request;
  SectorAccess& sectors;
  Ui& ui;
  ErrorReporter& reporter;
  std::stop_token stop;
  PartitionParams params;
  FileSystemParams working;
  RecoveredResults& results;
  ProgressBar progress;

  // A reader of the partition for this search: the scan's ends with the stop; the arrangement's
  // reads on, so that what a stopped scan found is arranged whole.
  VolumeReading Reading(bool scanning) { return {sectors, &reporter, scanning ? stop : std::stop_token{}}; }
};

// NTFS: where the $MFT lies, every record of it, then the tree.
std::unique_ptr<FoundVolumes> SearchNtfs(Search& s, bool& scanned) {
  s.params.fs = s.working;
  auto volumes = std::make_unique<NtfsFoundVolumes>(s.request.device_path, s.params, s.working, MftFragments{});
  const NtfsVolume volume = volumes->Reader(s.Reading(true));
  MftFragments fragments = BuildMftFragments(volumes->Reader(s.Reading(false)));
  s.results.Clear();
  s.reporter.Guarded("Searching for lost ntfs directories...", "R", "3C",
                     [&] { ScanMftRecords(volume, fragments, s.results, s.ui, s.progress, std::time(nullptr)); });
  StoreAndArrangeNtfs(s.results, s.ui, s.progress, s.reporter);
  scanned = !fragments.Empty();
  volumes = std::make_unique<NtfsFoundVolumes>(s.request.device_path, s.params, s.working, std::move(fragments));
  volumes->Bind(s.results);
  return volumes;
}

// FAT16 or FAT32: values from the boot sector or rebuilt, then the lost-folder scan and the tree.
std::unique_ptr<FoundVolumes> SearchFat(Search& s, bool boot_sector_valid, bool& scanned, bool& medium_ended) {
  if (!boot_sector_valid) {
    s.ui.ShowText(UiText::kStatus, "Calculating Partition Params: ");
    bool rebuilt = false;
    s.reporter.Guarded("Calculating partition parameters...", "R", "2B", [&] {
      rebuilt = RebuildFatParams(s.sectors, s.request.device_path, s.params, s.working, &s.ui, s.stop);
    });
    if (!rebuilt) {
      if (!s.stop.stop_requested()) s.ui.ShowMessage(kUnableToCalculateParams);
      return nullptr;
    }
  }
  s.params.fs = s.working;
  auto volumes = std::make_unique<FatFoundVolumes>(s.request.device_path, s.params, s.working);
  s.reporter.Guarded("Searching lost fat directories...", "R", "2C", [&] {
    medium_ended = ScanLostFatFolders(volumes->Reader(0, s.results, s.Reading(true)), s.params.EndSector, s.results,
                                      s.ui, s.progress, std::time(nullptr));
  });
  s.ui.ShowText(UiText::kStatus, "Searching Lost Directories. Please wait...");
  s.reporter.Guarded("Arranging recoverd data...", "R", "2D", [&] {
    StoreAndArrangeFat(volumes->Reader(0, s.results, s.Reading(false)), s.results, s.ui, s.progress, false);
  });
  volumes->Bind(s.results);
  scanned = true;
  return volumes;
}

// exFAT: the volume from its boot region (or its backup), every folder its root reaches, then the
// lost folders of the heap. Each folder and file keeps where it lies: nothing is read again to
// list them.
std::unique_ptr<FoundVolumes> SearchExfat(Search& s, bool& scanned) {
  s.params.fs = s.working;
  auto volume = OpenExfatVolume(s.sectors, s.request.device_path, s.params.StartSector, s.params.EndSector);
  if (!volume) return nullptr;
  volume->cancel = s.stop;
  ExfatVolumeTree tree;
  s.ui.ShowSectorTotal(s.params.EndSector, SectorTotalForm::kScannedOfTotal);
  s.reporter.Guarded("Searching lost fat directories...", "R", "2C", [&] {
    std::int64_t shown = -1;
    tree = BuildExfatVolumeTree(OpenExfatFileSystem(*volume), [&](std::uint64_t cluster, std::uint64_t end) {
      const auto percent = static_cast<std::int64_t>(end == 0 ? 100 : std::min(cluster, end) * 100 / end);
      if (percent == shown) return;
      shown = percent;
      s.ui.ShowProgress(percent, 100);
      const std::uint64_t sector = volume->ClusterSector(std::max<std::uint64_t>(cluster, 2));
      s.ui.ShowCurrentSector(cluster >= end ? s.params.EndSector : std::min(sector, s.params.EndSector));
    });
  });
  s.ui.ShowText(UiText::kStatus, "Searching Lost Directories. Please wait...");
  std::vector<ExfatFoundPartition> found;
  found.push_back(std::move(tree.partition));
  auto volumes = std::make_unique<ExfatFoundVolumes>(s.request.device_path, s.params, s.working, std::move(found));
  s.reporter.Guarded("Arranging recoverd data...", "R", "2D", [&] { volumes->Bind(s.results); });
  scanned = true;
  return volumes;
}

}  // namespace

BasicSearchRequest BeginBasicSearch(AppState& app) {
  BeginSearchRun(app);
  ClearFound(app);
  return {.device_path = app.current_device_path, .partition = app.selection};
}

BasicSearchResult RunBasicSearch(const BasicSearchRequest& request, SectorAccess& sectors, Ui& ui,
                                 ErrorReporter& reporter, std::stop_token stop) {
  BasicSearchResult result;
  Search s{.request = request,
           .sectors = sectors,
           .ui = ui,
           .reporter = reporter,
           .stop = stop,
           .params = request.partition,
           .working = {},
           .results = result.results,
           .progress = ProgressBar(&ui)};
  bool medium_ended = false;
  UnreadableAreas unreadable;
  const UnreadableTally tally(unreadable);
  reporter.Guarded("Drive Recovery proccess", "R", "2TH", [&] {
    ui.ShowText(UiText::kStatus, "");
    bool valid = false;
    reporter.Guarded("Validating Partition...", "R", "2A",
                     [&] { valid = ComputePartitionParams(sectors, request.device_path, s.params, s.working); });
    const FileSystemKind& file_system = s.params.FileSystemName;
    bool& scanned = result.outcome.scanned;
    if (file_system.Ntfs()) result.volumes = SearchNtfs(s, scanned);
    if (file_system.Fat()) result.volumes = SearchFat(s, valid, scanned, medium_ended);
    if (file_system.Exfat() && valid) result.volumes = SearchExfat(s, scanned);
  });
  sectors.EndRun();
  result.outcome.unreadable = unreadable.Summary(request.device_path);
  RecordUnreadable(reporter, "Drive Recovery proccess", "R", "2TH", result.outcome.unreadable);
  // A medium that ended under the scan left the search as unfinished as a stop does.
  result.outcome.stopped = stop.stop_requested() || medium_ended;
  result.outcome.results_empty = !result.volumes || !result.volumes->Found(result.results);
  return result;
}

BasicSearchOutcome TakeBasicSearchResult(AppState& app, BasicSearchResult&& result) {
  InstallFound(app, std::move(result.results), std::move(result.volumes));
  if (result.outcome.stopped) app.stopped = true;
  app.search_unreadable = result.outcome.unreadable;
  return result.outcome;
}

void ShowBasicEndMessage(AppState& app, const BasicSearchOutcome& outcome) {
  ShowEndMessage(app, {.found = !outcome.results_empty, .stopped = outcome.stopped}, outcome.unreadable.Text());
}

BasicSearchOutcome RunBasicSearch(AppState& app, std::stop_token stop) {
  BasicSearchResult found = RunBasicSearch(BeginBasicSearch(app), app.sectors, app.ui, app.reporter, std::move(stop));
  const BasicSearchOutcome outcome = TakeBasicSearchResult(app, std::move(found));
  ShowBasicEndMessage(app, outcome);
  return outcome;
}

}  // namespace pellora
