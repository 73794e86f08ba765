// Basic Search: the worker that rebuilds the folder tree of a recognised partition, and its hand-over.
#include "search/basic_search.hpp"

#include <ctime>

#include "common/progress.hpp"
#include "exfat/volume_tree.hpp"
#include "fat/lost_folder_scan.hpp"
#include "ntfs/mft_scan.hpp"
#include "recognition/compute_partition_params.hpp"
#include "recognition/rebuild_fat_params.hpp"
#include "search/store_and_arrange.hpp"
#include "state/current_volume.hpp"
#include "state/end_message.hpp"

namespace pellora {

namespace {

// What the worker reads with: the shared pieces of the state.
struct Shared {
  SectorAccess& sectors;
  Ui& ui;
  ErrorReporter& reporter;
};

// NTFS: where the $MFT lies, every record of it, then the tree.
bool SearchNtfs(const Shared& w, SearchTables& tables, ProgressBar& progress, std::stop_token stop) {
  tables.partition_params.fs = tables.working_params;
  const NtfsVolume volume = NtfsVolumeOf(w.sectors, &w.reporter, tables);
  tables.mft_fragments = BuildMftFragments(volume);
  tables.results.Clear();
  w.reporter.Guarded("Searching for lost ntfs directories...", "R", "3C", [&] {
    ScanMftRecords(volume, tables.mft_fragments, tables.results, w.ui, progress, stop, std::time(nullptr));
  });
  StoreAndArrangeNtfs(tables.results, w.ui, progress, w.reporter);
  return !tables.mft_fragments.Empty();
}

// FAT16 or FAT32: values from the boot sector or rebuilt, then the lost-folder scan and the tree.
bool SearchFat(const Shared& w, SearchTables& tables, bool boot_sector_valid, ProgressBar& progress,
               std::stop_token stop, bool& medium_ended) {
  PartitionParams& params = tables.partition_params;
  if (!boot_sector_valid) {
    w.ui.ShowText(UiText::kStatus, "Calculating Partition Params: ");
    bool rebuilt = false;
    w.reporter.Guarded("Calculating partition parameters...", "R", "2B", [&] {
      rebuilt = RebuildFatParams(w.sectors, tables.device_path, params, tables.working_params, &w.ui, stop);
    });
    if (!rebuilt) {
      if (!stop.stop_requested()) w.ui.ShowMessage(kUnableToCalculateParams);
      return false;
    }
  }
  params.fs = tables.working_params;
  const FatVolume volume = FatVolumeOf(w.sectors, tables);
  w.reporter.Guarded("Searching lost fat directories...", "R", "2C", [&] {
    medium_ended =
        ScanLostFatFolders(volume, params.EndSector, tables.results, w.ui, progress, stop, std::time(nullptr));
  });
  w.ui.ShowText(UiText::kStatus, "Searching Lost Directories. Please wait...");
  w.reporter.Guarded("Arranging recoverd data...", "R", "2D",
                     [&] { StoreAndArrangeFat(volume, tables.results, w.ui, progress, false); });
  return true;
}

// exFAT: the volume from its boot region (or its backup), every folder its root reaches, then the
// lost folders of the heap. Each folder and file keeps where it lies: nothing is read again to
// list them.
bool SearchExfat(const Shared& w, SearchTables& tables, std::stop_token stop) {
  PartitionParams& params = tables.partition_params;
  params.fs = tables.working_params;
  const auto volume = OpenExfatVolume(w.sectors, tables.device_path, params.StartSector, params.EndSector);
  if (!volume) return false;
  ExfatVolumeTree tree;
  w.ui.ShowSectorTotal(params.EndSector, SectorTotalForm::kScannedOfTotal);
  w.reporter.Guarded("Searching lost fat directories...", "R", "2C", [&] {
    std::int64_t shown = -1;
    tree = BuildExfatVolumeTree(OpenExfatFileSystem(*volume), stop, [&](std::uint64_t cluster, std::uint64_t end) {
      const auto percent = static_cast<std::int64_t>(end == 0 ? 100 : std::min(cluster, end) * 100 / end);
      if (percent == shown) return;
      shown = percent;
      w.ui.ShowProgress(percent, 100);
      const std::uint64_t sector = volume->ClusterSector(std::max<std::uint64_t>(cluster, 2));
      w.ui.ShowCurrentSector(cluster >= end ? params.EndSector : std::min(sector, params.EndSector));
    });
  });
  w.ui.ShowText(UiText::kStatus, "Searching Lost Directories. Please wait...");
  w.reporter.Guarded("Arranging recoverd data...", "R", "2D", [&] {
    tables.exfat.partitions.push_back(std::move(tree.partition));
    PlaceExfatTrees(tables.results, tables.exfat);
  });
  return true;
}

}  // namespace

SearchTables BeginBasicSearch(AppState& app) {
  BeginSearchRun(app);
  return TakeSearchTables(app);
}

BasicSearchResult RunBasicSearch(SearchTables tables, SectorAccess& sectors, Ui& ui, ErrorReporter& reporter,
                                 std::stop_token stop) {
  const Shared w{.sectors = sectors, .ui = ui, .reporter = reporter};
  BasicSearchOutcome outcome;
  bool medium_ended = false;
  UnreadableAreas unreadable;
  const UnreadableTally tally(unreadable);
  reporter.Guarded("Drive Recovery proccess", "R", "2TH", [&] {
    ui.ShowText(UiText::kStatus, "");
    tables.results.Clear();
    tables.exfat.Clear();
    bool valid = false;
    reporter.Guarded("Validating Partition...", "R", "2A", [&] {
      valid = ComputePartitionParams(sectors, tables.device_path, tables.partition_params, tables.working_params);
    });
    ProgressBar progress(&ui);
    const FileSystemKind& file_system = tables.partition_params.FileSystemName;
    if (file_system.Ntfs()) outcome.scanned = SearchNtfs(w, tables, progress, stop);
    if (file_system.Fat()) outcome.scanned = SearchFat(w, tables, valid, progress, stop, medium_ended);
    if (file_system.Exfat() && valid) outcome.scanned = SearchExfat(w, tables, stop);
  });
  sectors.EndRun();
  outcome.unreadable = unreadable.Summary(tables.device_path);
  RecordUnreadable(reporter, "Drive Recovery proccess", "R", "2TH", outcome.unreadable);
  // A medium that ended under the scan left the search as unfinished as a stop does.
  outcome.stopped = stop.stop_requested() || medium_ended;
  outcome.results_empty = tables.results.nodes.Size() == 0 && tables.exfat.FoundNothing();
  return {.tables = std::move(tables), .outcome = outcome};
}

BasicSearchOutcome TakeBasicSearchResult(AppState& app, BasicSearchResult&& result) {
  HandBackSearchTables(app, std::move(result.tables));
  if (result.outcome.stopped) app.stopped = true;
  app.search_unreadable = result.outcome.unreadable;
  return result.outcome;
}

void ShowBasicEndMessage(AppState& app, const BasicSearchOutcome& outcome) {
  ShowEndMessage(app, !outcome.results_empty, outcome.unreadable.Text());
}

BasicSearchOutcome RunBasicSearch(AppState& app, std::stop_token stop) {
  BasicSearchResult found = RunBasicSearch(BeginBasicSearch(app), app.sectors, app.ui, app.reporter, std::move(stop));
  const BasicSearchOutcome outcome = TakeBasicSearchResult(app, std::move(found));
  ShowBasicEndMessage(app, outcome);
  return outcome;
}

}  // namespace pellora
