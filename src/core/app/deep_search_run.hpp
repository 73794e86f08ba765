// Deep Search from the application's side: its start, the hand-over of what it found, its partitions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <stop_token>
#include <vector>

#include "fat/found_partition.hpp"
#include "model/file_list.hpp"
#include "save/deep_mode.hpp"
#include "search/deep_search.hpp"
#include "search/file_list_filler.hpp"
#include "state/app_state.hpp"

namespace pellora {

// The partitions a Deep Search found, as saving and the file list use them: each row's values are
// handed to the engines that read its folders and files.
class DeepPartitionTable final : public DeepPartitions {
 public:
  explicit DeepPartitionTable(std::vector<FoundPartition> partitions) : partitions_(std::move(partitions)) {}

  std::size_t Count() const override { return partitions_.size(); }
  std::uint64_t Cluster0StartOf(std::size_t row) const override { return partitions_[row].boot.cluster0_start; }
  FileSystemParams Params(std::size_t row) const override { return partitions_[row].Params(); }

  const std::vector<FoundPartition>& Rows() const { return partitions_; }
  // The first row of the partition whose cluster-0 sector this is.
  std::optional<std::size_t> RowOf(std::uint64_t cluster0_start) const;

 private:
  std::vector<FoundPartition> partitions_;
};

// The Deep Search of the partition or range that validation made current.
DeepSearchRequest DeepRequestFor(const AppState& app, std::time_t now);

// A range of sectors typed for a search: start included, end not.
struct SectorSpan {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
};

// Deep Search's start up to the worker: the selected drive item validated in Deep mode (with the
// file system chosen for a drive whose type is not recognised, else the window asks for one), then
// the typed range, when there is one, replaces the drive's own extent (ApplySearchRange). False
// when refused; the message said why.
bool ValidateDeepStart(AppState& app, std::optional<int> file_system_choice, std::optional<SectorSpan> range);
// What a Deep Search begins with once validated: the flags of a new search cleared, the results
// emptied, and the request its worker runs.
DeepSearchRequest BeginDeepSearch(AppState& app, std::time_t now);

// The range fields of a Deep Search: the typed range replaces the validated drive's own extent
// (its end held to the disk's). Refuses, with the window's message, a range that ends where it
// starts or before.
bool ApplySearchRange(AppState& app, std::uint64_t start, std::uint64_t end);

// Hands a finished (or stopped) Deep Search over to the application: its results become the
// current ones, its first partition the current partition. Returns the table of the partitions it
// found. Install also shows the end message; a window that shows the tree first takes the result
// and shows the message itself once the tree is drawn.
DeepPartitionTable TakeDeepSearchResult(AppState& app, DeepSearchResult&& result);
DeepPartitionTable InstallDeepSearchResult(AppState& app, DeepSearchResult&& result);
// The end message of the Deep Search whose result is the current one.
void ShowDeepEndMessage(AppState& app);

// The file lines of a folder of a Deep result, read on the folder's own partition; the "Root"
// item lists the root directory of every partition found.
std::vector<FileListRow> DeepFileLines(AppState& app, const DeepPartitionTable& table, ItemId item);

// The file list of a folder of a Deep result as the window shows it: its child folders, then its
// files, read on the folder's own partition (the "Root" item: the root directory of every
// partition). Only reads the results, so it may run on a worker while the owner of the results
// shows them; KeepFileListFill keeps what it learnt.
FileListFill ReadDeepFileList(AppState& app, const DeepPartitionTable& table, ItemId item, std::stop_token stop = {});

// The row of the partition a folder's files lie on: its own; the first for the "Root" item.
std::optional<std::size_t> FolderPartitionRow(const AppState& app, const DeepPartitionTable& table, ItemId item);

}  // namespace pellora
