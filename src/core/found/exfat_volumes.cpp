// Placing, listing, saving and logging the exFAT volumes a search found.
#include "found/exfat_volumes.hpp"

#include "common/value_stream.hpp"
#include "exfat/file_content.hpp"
#include "found/log_trailer.hpp"
#include "model/file_type_description.hpp"

namespace pellora {

namespace {

// Steps left empty are the ones that list a directory or count from one. Every exFAT file is
// already held with its folder, so saving reads no directory.
const SaveSteps kExfatSteps{.folder = {"Save Fat Directory...", "8H"},
                            .listing = std::nullopt,
                            .files = std::nullopt,
                            .file = {"Save recoverd file...", "8E"},
                            .resident = {"Save file ntfs quick...", "8A"},
                            .count_folder = std::nullopt,
                            .count_files = std::nullopt,
                            .count_row_folder = {"Calculating file folder data fat...", "8B3"}};

// The cluster-0 sector of a volume, as FAT folders carry theirs.
std::uint64_t Cluster0Sector(const ExfatVolume& volume) {
  // The heap begins at cluster 2, so cluster 0 lies two clusters before it. For example, with
  // start 2048, heap_start 4096 and 8 sectors per cluster, this gives 2048 + 4096 − 16 = 6128.
  return volume.start_sector + volume.geometry.heap_start - 2ull * volume.geometry.sectors_per_cluster;
}

// Maps the engine's extent rule to the save's placement rule. A FAT chain counts as a live chain.
// kUnplaced, and any value outside the listed cases, falls through to kUnplaced.
PlacementRule RuleOf(ExtentRule rule) {
  switch (rule) {
    case ExtentRule::kNoData:
      return PlacementRule::kNoData;
    case ExtentRule::kContiguous:
      return PlacementRule::kContiguous;
    case ExtentRule::kFatChain:
      return PlacementRule::kLiveChain;
    case ExtentRule::kFreeClusters:
      return PlacementRule::kFreeClusters;
    case ExtentRule::kUnplaced:
      break;
  }
  return PlacementRule::kUnplaced;
}

}  // namespace

// A FileTime of zero is taken as no recorded time. A save then keeps no date rather than a zero
// one.
std::optional<RecordedTime> ExfatModified(const ExfatEntry& entry) {
  const std::uint64_t filetime = entry.set.modified.FileTime();
  if (filetime == 0) return std::nullopt;
  return FileTimeMoment(filetime);
}

// Each volume keeps only its place and geometry. Its root folders are gathered here once, so the
// "Root" item and RootFolders need no search later.
ExfatFoundVolumes::ExfatFoundVolumes(std::string device_path, PartitionParams partition, FileSystemParams working,
                                     std::vector<ExfatFoundPartition> volumes)
    : device_path_(std::move(device_path)),
      partition_(std::move(partition)),
      working_(std::move(working)),
      volumes_(std::move(volumes)) {
  for (std::uint32_t p = 0; p < volumes_.size(); ++p) {
    // A volume keeps its place and geometry; what reads it is given to each call.
    ExfatVolume& place = volumes_[p].fs.volume;
    // A found volume holds no sectors or stop of its own. Reader supplies both from the reading of
    // each call.
    place.sectors = nullptr;
    place.cancel = {};
    place.device_path = device_path_;
    // Each root folder is referred to by volume and folder index, with file index 0, in volume
    // order.
    for (std::size_t f = 0; f < volumes_[p].folders.size(); ++f)
      if (volumes_[p].folders[f].root) roots_.push_back({p, f, 0});
  }
}

// Returns a copy of the stored volume that borrows the reading's sectors. The result must not
// outlive the reading it was made from.
ExfatVolume ExfatFoundVolumes::Reader(std::uint32_t volume, const VolumeReading& reading) const {
  ExfatVolume reader = volumes_.at(volume).fs.volume;
  reader.sectors = &reading.sectors;
  reader.cancel = reading.stop;
  return reader;
}

// Nodes already in the results count as found. Otherwise a volume counts only if it has a non-root
// folder or a folder holding files. Volumes with only an empty root give false.
bool ExfatFoundVolumes::Found(const RecoveredResults& results) const {
  if (results.nodes.Size() > 0) return true;
  for (const ExfatFoundPartition& volume : volumes_)
    for (const ExfatFoundFolder& folder : volume.folders)
      if (!folder.root || !folder.files.empty()) return true;
  return false;
}

void ExfatFoundVolumes::Bind(RecoveredResults& results) const {
  // Placed afresh, with titles made unique as a search makes them (a loaded log's tree is the
  // same tree placed again).
  const bool loading = results.loading_log;
  // The tree is rebuilt from scratch. loading_log is off while folders are added, so titles are
  // made unique as in a search, and it is restored at the end.
  results.tree.Clear();
  results.nodes.Clear();
  results.loading_log = false;
  const ItemId root_item = results.RootItem();
  for (std::uint32_t p = 0; p < volumes_.size(); ++p) {
    const ExfatFoundPartition& partition = volumes_[p];
    const std::uint64_t cluster0 = Cluster0Sector(partition.fs.volume);
    // A folder comes after its parent in the list, so its parent's item is there when it is placed.
    std::vector<ItemId> items(partition.folders.size(), kNoItem);
    for (std::size_t f = 0; f < partition.folders.size(); ++f) {
      const ExfatFoundFolder& folder = partition.folders[f];
      if (folder.root) {
        items[f] = root_item;
        continue;
      }
      // A folder goes under "Root" if it has no parent, if its parent is root, or if its parent
      // index is not before its own (that item does not exist yet). For example, folder 5 with
      // parent 7 is placed under Root.
      const bool under_root = !folder.parent || *folder.parent >= f || partition.folders[*folder.parent].root;
      const ItemId parent_item = under_root ? root_item : items[*folder.parent];
      FolderNode node;
      node.name = folder.name;
      node.self = folder.self;
      // The parent's first cluster is stored, or 0 when the folder hangs under Root.
      node.parent = under_root ? 0 : partition.folders[*folder.parent].self;
      if (folder.entry) {
        node.date = folder.entry->set.modified.DateWord();
        node.time = folder.entry->set.modified.TimeWord();
      }
      node.deleted = folder.deleted;
      // Carries the volume's cluster-0 sector, as FAT folder nodes do.
      node.partition_start = cluster0;
      // The ref identifies the folder by its place, so two folders sharing a first cluster stay
      // apart.
      node.ref = {p, f, 0};
      items[f] = results.AddFolderItem(parent_item, std::move(node));
    }
  }
  results.loading_log = loading;
}

// Returns nothing for an item outside the tree and the folder's own ref for a folder node. Any
// other item in the tree is treated as "Root" and gets every volume's root directory.
std::vector<FoundRef> ExfatFoundVolumes::FoldersOf(const RecoveredResults& results, ItemId item) const {
  if (!results.tree.Contains(item)) return {};
  if (const FolderNode* node = results.nodes.ByItem(item)) return {node->ref};
  return roots_;
}

const ExfatFoundFolder* ExfatFoundVolumes::FolderAt(const FoundRef& ref) const {
  // A ref from another volume set or a stale row yields null instead of an out-of-range access.
  if (ref.volume >= volumes_.size() || ref.folder >= volumes_[ref.volume].folders.size()) return nullptr;
  return &volumes_[ref.volume].folders[ref.folder];
}

std::vector<FileListRow> ExfatFoundVolumes::Lines(const std::vector<FoundRef>& folders) const {
  std::vector<FileListRow> lines;
  for (const FoundRef& ref : folders) {
    const ExfatFoundFolder* folder = FolderAt(ref);
    if (folder == nullptr) continue;
    // Only grows the buffer. Rows from earlier folders are kept in front.
    lines.reserve(lines.size() + folder->files.size());
    for (std::size_t i = 0; i < folder->files.size(); ++i) {
      const ExfatEntry& file = folder->files[i];
      FileListRow line;
      line.name = file.set.name;
      line.type = DescribeFileType(ExtensionOf(file.set.name));
      line.size = file.set.data_length;
      const DateTimeText when = file.set.modified.Text();
      line.date = when.date;
      line.time = when.time;
      // self is the file's first cluster and parent is its folder's first cluster, matching what
      // FAT rows carry.
      line.self = file.set.first_cluster;
      line.parent = folder->self;
      line.deleted = file.set.deleted;
      line.modified = ExfatModified(file);
      // The file index lets Content find this exact entry again without relying on clusters.
      line.ref = {ref.volume, ref.folder, i};
      lines.push_back(std::move(line));
    }
  }
  return lines;
}

// The reading and learnt callback go unused, because listing reads nothing from the device.
std::vector<FileListRow> ExfatFoundVolumes::FileLines(const RecoveredResults& results, ItemId item,
                                                      const VolumeReading&,
                                                      std::function<void(RecoveredResults&)>&) const {
  // Every file the search found is kept with its folder: nothing is read to list them.
  return Lines(FoldersOf(results, item));
}

std::vector<FoundRef> ExfatFoundVolumes::SavedFolders(const RecoveredResults& results, ItemId item) const {
  return FoldersOf(results, item);
}

std::vector<FoundRef> ExfatFoundVolumes::RootFolders() const { return roots_; }

std::optional<RecordedTime> ExfatFoundVolumes::FolderTime(const RecoveredResults& results, ItemId item) const {
  const FolderNode* node = results.nodes.ByItem(item);
  const ExfatFoundFolder* folder = node != nullptr ? FolderAt(node->ref) : nullptr;
  // Null when the item is not a folder node, its ref no longer resolves, or the folder has no
  // entry (such as a root).
  return folder != nullptr && folder->entry ? ExfatModified(*folder->entry) : std::nullopt;
}

std::vector<FileListRow> ExfatFoundVolumes::FilesToSave(const RecoveredResults&, const FoundRef& folder,
                                                        const VolumeReading&) const {
  return Lines({folder});
}

FoundContent ExfatFoundVolumes::Content(const RecoveredResults&, const FileListRow& file,
                                        const VolumeReading& reading) const {
  FoundContent content;
  const ExfatFoundFolder* folder = FolderAt(file.ref);
  // A row whose ref no longer resolves comes back unplaced with no copy step.
  if (folder == nullptr || file.ref.file >= folder->files.size()) {
    content.placed = false;
    return content;
  }
  const ExfatEntry& entry = folder->files[file.ref.file];
  content.extents.rule = RuleOf(entry.extents.rule);
  // Runs are copied one by one into the save's own run type.
  for (const ExfatRun& run : entry.extents.runs) content.extents.runs.push_back({run.first, run.count});
  content.extents.length = entry.set.data_length;
  content.modified = ExfatModified(entry);
  // The reader is built now and captured by value, but it still borrows the reading's sectors. The
  // entry is captured by reference into volumes_. The copy step must not outlive this object or
  // the reading.
  content.copy = [reader = Reader(file.ref.volume, reading), &entry](const ContentSink& sink, const DirectSink&) {
    return CopyExfatFile(reader, entry, sink);
  };
  return content;
}

const SaveSteps& ExfatFoundVolumes::Steps() const { return kExfatSteps; }

void ExfatFoundVolumes::WriteLogBeforeTree(LogValueWriter& out, bool deep) const {
  // A deep log still writes the FAT partition section, with a count of zero.
  if (deep) out.U64(0);  // no FAT partitions
}

void ExfatFoundVolumes::WriteLogTrailer(LogValueWriter& out, const RecoveredResults&, bool) const {
  // Only the exFAT section is written. The other trailing sections are left out.
  WriteTrailingSections(out, {.continuations = nullptr, .mft_fragments = nullptr, .exfat = &volumes_});
}

std::optional<ClusterPlace> ExfatFoundVolumes::Clusters(std::uint32_t volume) const {
  if (volume >= volumes_.size()) return std::nullopt;
  const ExfatVolume& place = volumes_[volume].fs.volume;
  if (place.ClusterBytes() == 0) return std::nullopt;
  // Clusters are numbered from 2, so the first byte is cluster 2's sector times kSectorSize. A
  // volume with no cluster size has no layout.
  return ClusterPlace{
      .first = 2, .first_byte = place.ClusterSector(2) * kSectorSize, .cluster_bytes = place.ClusterBytes()};
}

}  // namespace pellora
