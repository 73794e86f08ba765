// Listing, saving and logging the FAT partitions a search found.
#include "found/fat_volumes.hpp"

#include "common/value_stream.hpp"
#include "fat/child_folder_naming.hpp"
#include "fat/folder_listing.hpp"
#include "found/log_tables.hpp"
#include "found/volume_reading.hpp"
#include "model/date_time_format.hpp"
#include "model/recovered_entry.hpp"

namespace pellora {

namespace {

// Every step is present, since saving FAT files lists directories by reading their cluster chains.
const SaveSteps kFatSteps{.folder = {"Save Fat Directory...", "8H"},
                          .listing = SaveStep{"Enumerate fat chain directory...", "9C"},
                          .files = SaveStep{"Recover fat files ...", "8I"},
                          .file = {"Save recoverd file...", "8E"},
                          .resident = {"Save file ntfs quick...", "8A"},
                          .count_folder = SaveStep{"Calculating fat directories...", "8A2"},
                          .count_files = SaveStep{"Calculating fat files...", "8A3"},
                          .count_row_folder = {"Calculating file folder data fat...", "8B3"}};

}  // namespace

// Basic Search: deep_ stays false and found_ stays empty, so only one volume, index 0, exists.
FatFoundVolumes::FatFoundVolumes(std::string device_path, PartitionParams partition, FileSystemParams working)
    : device_path_(std::move(device_path)), partition_(std::move(partition)), working_(std::move(working)) {}

// deep_ is set even when found is empty, in which case Count is 0.
FatFoundVolumes::FatFoundVolumes(std::string device_path, PartitionParams partition, FileSystemParams working,
                                 std::vector<FoundPartition> found)
    : device_path_(std::move(device_path)),
      partition_(std::move(partition)),
      working_(std::move(working)),
      found_(std::move(found)),
      deep_(true) {}

std::unique_ptr<FatFoundVolumes> FatFoundVolumes::OfDeepSearch(std::string device_path, PartitionParams range,
                                                               std::vector<FoundPartition> found) {
  // If no partition was found, the working values are defaults.
  FileSystemParams working = found.empty() ? FileSystemParams{} : found.front().Params();
  // The range's values are set to the working ones, so the header and the partition agree.
  range.fs = working;
  return std::make_unique<FatFoundVolumes>(std::move(device_path), std::move(range), std::move(working),
                                           std::move(found));
}

FatVolume FatFoundVolumes::Reader(std::uint32_t volume, const RecoveredResults& results,
                                  const VolumeReading& reading) const {
  FatVolume reader;
  reader.sectors = &reading.sectors;
  reader.device_path = device_path_;
  // In a deep search, a volume index outside found_ falls back to the working values rather than
  // failing.
  reader.params = deep_ && volume < found_.size() ? found_[volume].Params() : working_;
  reader.read_limit_bytes = partition_.ReadLimitBytes;
  reader.cancel = reading.stop;
  // The reader points into the results' continuations, so it must not outlive the results.
  reader.continuations = &results.continuations;
  return reader;
}

std::optional<std::uint32_t> FatFoundVolumes::VolumeOf(const FolderNode& node) const {
  // Basic Search has one volume, so every folder lies on volume 0.
  if (!deep_) return 0;
  // Cluster numbers repeat across partitions: a folder is read on the partition it was found on.
  for (std::size_t row = 0; row < found_.size(); ++row)
    if (found_[row].boot.cluster0_start == node.partition_start) return static_cast<std::uint32_t>(row);
  return std::nullopt;
}

void FatFoundVolumes::Bind(RecoveredResults& results) const {
  // Only the refs are filled in, and the tree is left as it stands. The file index is 0, and an
  // unmatched folder gets kNoVolume.
  for (FolderNode& node : results.nodes) node.ref = {VolumeOf(node).value_or(kNoVolume), node.self, 0};
}

std::vector<FileListRow> FatFoundVolumes::ListFolder(const RecoveredResults& results, std::uint32_t volume,
                                                     std::uint64_t self, const VolumeReading& reading) const {
  std::vector<FileListRow> rows = ListFatFolder(Reader(volume, results, reading), self);
  // The file slot holds the row's first cluster, which Content reads back to follow the chain.
  for (FileListRow& row : rows) row.ref = {volume, self, row.self};
  return rows;
}

std::vector<FileListRow> FatFoundVolumes::FileLines(const RecoveredResults& results, ItemId item,
                                                    const VolumeReading& reading,
                                                    std::function<void(RecoveredResults&)>&) const {
  if (!results.tree.Contains(item)) return {};
  const FolderNode* node = results.nodes.ByItem(item);
  if (node != nullptr) {
    // The orphans' folder has no directory of its own.
    const std::optional<std::uint32_t> volume = VolumeOf(*node);
    // A folder of no partition found lists nothing.
    if (!volume || node->self == kMiscellaneousSelf) return {};
    return ListFolder(results, *volume, node->self, reading);
  }
  // The "Root" item: the root directory of every partition found, in the order found.
  std::vector<FileListRow> lines;
  // Lists the root directory, cluster 0, of each volume in order. A stop request ends the loop
  // between volumes but keeps the rows already listed.
  for (std::uint32_t volume = 0; volume < Count() && !reading.stop.stop_requested(); ++volume) {
    std::vector<FileListRow> rows = ListFolder(results, volume, 0, reading);
    lines.insert(lines.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
  }
  return lines;
}

std::vector<FoundVolumes::ChildName> FatFoundVolumes::ChildNames(const RecoveredResults& results, ItemId item,
                                                                 const VolumeReading& reading,
                                                                 std::function<void(RecoveredResults&)>& learnt) const {
  const auto index = results.nodes.IndexByItem(item);
  if (!index) return {};
  const std::optional<std::uint32_t> volume = VolumeOf(results.nodes[*index]);
  if (!volume) return {};
  // Reads the folder's directory on its own partition to name its child folder nodes.
  std::optional<ChildFolderNames> found = FindChildFolderNames(Reader(*volume, results, reading), results, *index);
  if (!found) return {};
  std::vector<ChildName> names;
  for (const ChildFolderName& child : found->names)
    names.push_back({results.nodes[child.node].tree_item, child.name, child.deleted});
  // The names are stored in the results only when the caller runs learnt, on the results it owns.
  learnt = [kept = std::move(*found)](RecoveredResults& owner) { KeepChildFolderNames(owner, kept, false); };
  return names;
}

std::vector<FoundRef> FatFoundVolumes::SavedFolders(const RecoveredResults& results, ItemId item) const {
  const FolderNode* node = results.nodes.ByItem(item);
  // The orphans' folder has no directory of its own.
  if (node == nullptr || node->self == 0 || node->self == kMiscellaneousSelf) return {};
  if (!deep_) return {{0, node->self, 0}};
  // A folder whose partition differs from its parent folder's may have its directory on any of
  // them: it is read on every one. Any other (right under "Root", among the orphans, or on its
  // parent's partition) on its own; one of no partition found on the first.
  const FolderNode* parent = results.nodes.ByItem(results.tree.Parent(item));
  std::vector<FoundRef> folders;
  // For example, a folder with partition_start 6128 under a parent at 2048 yields one ref per
  // found partition.
  if (parent != nullptr && parent->self != kMiscellaneousSelf && node->partition_start != parent->partition_start) {
    for (std::uint32_t volume = 0; volume < found_.size(); ++volume) folders.push_back({volume, node->self, 0});
    return folders;
  }
  // A folder of no partition found is read on volume 0.
  return {{VolumeOf(*node).value_or(0), node->self, 0}};
}

std::vector<FoundRef> FatFoundVolumes::RootFolders() const {
  std::vector<FoundRef> folders;
  // One root ref per volume, so Basic Search yields exactly one.
  for (std::uint32_t volume = 0; volume < Count(); ++volume) folders.push_back({volume, 0, 0});
  return folders;
}

std::optional<RecordedTime> FatFoundVolumes::FolderTime(const RecoveredResults& results, ItemId item) const {
  const FolderNode* node = results.nodes.ByItem(item);
  if (node == nullptr) return std::nullopt;
  // A FAT folder keeps the date and time words of its entry.
  return FatDateTime(static_cast<std::uint16_t>(node->date), static_cast<std::uint16_t>(node->time));
}

std::vector<FileListRow> FatFoundVolumes::FilesToSave(const RecoveredResults& results, const FoundRef& folder,
                                                      const VolumeReading& reading) const {
  // The folder slot of the ref holds the directory's first cluster.
  return ListFolder(results, folder.volume, folder.folder, reading);
}

FoundContent FatFoundVolumes::Content(const RecoveredResults& results, const FileListRow& file,
                                      const VolumeReading& reading) const {
  FoundContent content;
  content.modified = file.modified;
  content.extents.length = file.size;
  const FatVolume reader = Reader(file.ref.volume, results, reading);
  // The file slot holds the first cluster set by ListFolder, narrowed to 32 bits.
  const auto first = static_cast<std::uint32_t>(file.ref.file);
  // If following the chain fails, the file stays unplaced and gets no copy step.
  content.placed = GuardedStep(reading, "Get fat chain...", "S", "8F",
                               [&] { content.extents = FatFileExtents(reader, first, file.size); });
  if (!content.placed) return content;
  // The reader and runs are captured by value, but the reader still points at the reading's
  // sectors and the results' continuations.
  content.copy = [reader, runs = content.extents.runs, size = file.size](const ContentSink& sink,
                                                                         const DirectSink& direct) {
    return CopyClusterRuns(reader, runs, size, sink, direct);
  };
  return content;
}

const SaveSteps& FatFoundVolumes::Steps() const { return kFatSteps; }

void FatFoundVolumes::WriteLogBeforeTree(LogValueWriter& out, bool deep) const {
  if (!deep) return;
  // The partition count comes first, then each partition's text columns, in the order found.
  out.U64(found_.size());
  for (const FoundPartition& partition : found_)
    for (const std::string& column : DeepPartitionColumns(partition)) out.Text(column);
}

std::optional<ClusterPlace> FatFoundVolumes::Clusters(std::uint32_t volume) const {
  // A deep index outside found_ has no layout. Basic Search uses the working values for any index.
  if (deep_ && volume >= found_.size()) return std::nullopt;
  const FileSystemParams params = deep_ ? found_[volume].Params() : working_;
  if (params.SectorsPerCluster == 0) return std::nullopt;
  // Clusters are numbered from 0 at Cluster0Start. For example, with 8 sectors per cluster, a
  // cluster is 8 × kSectorSize bytes.
  return ClusterPlace{.first = 0,
                      .first_byte = params.Cluster0Start * kSectorSize,
                      .cluster_bytes = std::uint64_t{params.SectorsPerCluster} * kSectorSize};
}

}  // namespace pellora
