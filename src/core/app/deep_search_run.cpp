// Deep Search from the application's side: its start, the hand-over of what it found, its partitions.
#include "app/deep_search_run.hpp"

#include <algorithm>

#include "app/modes.hpp"
#include "app/validate_selection.hpp"
#include "search/file_list_filler.hpp"

namespace pellora {

std::optional<std::size_t> DeepPartitionTable::RowOf(std::uint64_t cluster0_start) const {
  for (std::size_t row = 0; row < partitions_.size(); ++row)
    if (partitions_[row].boot.cluster0_start == cluster0_start) return row;
  return std::nullopt;
}

DeepSearchRequest DeepRequestFor(const AppState& app, std::time_t now) {
  const PartitionParams& p = app.partition_params;
  return {.device_path = app.current_device_path,
          .start_sector = p.RangeStart,
          .end_sector = p.RangeEnd,
          .file_system = p.FileSystemName,
          .read_limit_bytes = p.ReadLimitBytes,
          .now = now};
}

bool ApplySearchRange(AppState& app, std::uint64_t start, std::uint64_t end) {
  PartitionParams& p = app.partition_params;
  const std::uint64_t disk_total = app.drive_listing.current_total_sectors;
  end = std::min(end, disk_total);
  if (end <= start) {
    app.ui.ShowMessage(kEndNotAfterStart);
    return false;
  }
  p.StartSector = p.RangeStart = start;
  p.EndSector = p.RangeEnd = end;
  p.ReadLimitBytes = std::max(disk_total, end) * 512;
  app.read_guard.SetReadLimitBytes(p.ReadLimitBytes);
  app.ui.ShowText(UiText::kSearchRange, SearchRangeText(start, end));
  return true;
}

bool ValidateDeepStart(AppState& app, std::optional<int> file_system_choice, std::optional<SectorSpan> range) {
  const Validation outcome = ValidateForMode(app, SearchMode::kDeep, file_system_choice);
  if (outcome == Validation::kRefused) return false;
  if (outcome == Validation::kUnrecognised) {
    app.ui.ShowMessage(kSelectFileSystemType);
    return false;
  }
  return !range || ApplySearchRange(app, range->start, range->end);
}

DeepSearchRequest BeginDeepSearch(AppState& app, std::time_t now) {
  BeginSearchRun(app);
  app.results.Clear();
  app.exfat.Clear();
  return DeepRequestFor(app, now);
}

DeepPartitionTable TakeDeepSearchResult(AppState& app, DeepSearchResult&& result) {
  app.results = std::move(result.results);
  app.exfat = std::move(result.exfat);
  app.mft_fragments = std::move(result.mft_fragments);
  if (!result.partitions.empty())
    app.working_params = result.partitions.front().Params();
  else if (app.partition_params.FileSystemName.Ntfs())
    app.working_params = result.ntfs_params;
  app.partition_params.fs = app.working_params;
  if (result.stopped) app.stopped = true;
  app.search_unreadable = std::move(result.unreadable);
  return DeepPartitionTable(std::move(result.partitions));
}

void ShowDeepEndMessage(AppState& app) {
  ShowEndMessage(app, !app.results.tree.Empty() && (app.results.nodes.Size() > 0 || !app.exfat.FoundNothing()),
                 app.search_unreadable.Text());
}

DeepPartitionTable InstallDeepSearchResult(AppState& app, DeepSearchResult&& result) {
  DeepPartitionTable table = TakeDeepSearchResult(app, std::move(result));
  ShowDeepEndMessage(app);
  return table;
}

std::vector<FileListRow> DeepFileLines(AppState& app, const DeepPartitionTable& table, ItemId item) {
  const FolderNode* node = app.results.nodes.ByItem(item);
  if (table.Count() == 0) return FileLines(app, item);
  std::vector<FileListRow> lines;
  for (std::size_t row = 0; row < table.Count(); ++row) {
    if (node != nullptr && table.Cluster0StartOf(row) != node->partition_start) continue;
    for (FileListRow& line : FileLines(app, table.Params(row), item)) {
      line.partition_start = table.Cluster0StartOf(row);
      lines.push_back(std::move(line));
    }
    if (node != nullptr) break;
  }
  return lines;
}

}  // namespace pellora

namespace pellora {

std::optional<std::size_t> FolderPartitionRow(const AppState& app, const DeepPartitionTable& table, ItemId item) {
  if (table.Count() == 0) return std::nullopt;
  const FolderNode* node = app.results.nodes.ByItem(item);
  if (node == nullptr) return 0;
  return table.RowOf(node->partition_start);
}

FileListFill ReadDeepFileList(AppState& app, const DeepPartitionTable& table, ItemId item, std::stop_token stop) {
  if (table.Count() == 0) return ReadFileList(app, item, stop);
  const std::optional<std::size_t> row = FolderPartitionRow(app, table, item);
  const FolderNode* node = app.results.nodes.ByItem(item);
  if (!row) {
    // A folder of no partition found (the miscellaneous folder): its child folders only.
    FileListFill fill;
    if (node != nullptr) fill.rows = FolderLines(app.results, item, node->self);
    return fill;
  }
  FileListFill fill = ReadFileList(app, table.Params(*row), item, stop);
  for (FileListRow& line : fill.rows)
    if (!line.IsFolder()) line.partition_start = table.Cluster0StartOf(*row);
  if (node != nullptr) return fill;
  for (std::size_t other = 1; other < table.Count() && !stop.stop_requested(); ++other) {
    for (FileListRow& line : FileLines(app, table.Params(other), item, stop)) {
      line.partition_start = table.Cluster0StartOf(other);
      fill.rows.push_back(std::move(line));
    }
  }
  return fill;
}

}  // namespace pellora
