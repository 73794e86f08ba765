// Placing exFAT volumes' folders into the result tree, and listing their files.
#include "state/exfat_results.hpp"

#include "model/file_type_description.hpp"

namespace pellora {

namespace {

// The cluster-0 sector of a volume, as FAT folders carry theirs.
std::uint64_t Cluster0Sector(const ExfatVolume& volume) {
  // Clusters are numbered from 2, so cluster 0 lies two clusters before the heap. For example,
  // start 2048, heap_start 4096 and 8 sectors per cluster give 2048 + 4096 - 16 = 6128.
  return volume.start_sector + volume.geometry.heap_start - 2ull * volume.geometry.sectors_per_cluster;
}

}  // namespace

bool ExfatResults::FoundNothing() const {
  for (const ExfatFoundPartition& partition : partitions)
    for (const ExfatFoundFolder& folder : partition.folders)
      if (!folder.root || !folder.files.empty()) return false;
  return true;
}

std::vector<ExfatFolderRef> ExfatResults::FoldersOf(const RecoveredResults& results, ItemId item) const {
  // An item placed for a folder lists just that folder.
  if (const auto found = folder_items.find(item); found != folder_items.end()) return {found->second};
  // An item in the tree with no node of its own is taken as the Root item, which lists every
  // volume's root directory; any other item lists nothing.
  if (results.tree.Contains(item) && results.nodes.ByItem(item) == nullptr) return root_folders;
  return {};
}

const ExfatFoundPartition* ExfatResults::PartitionOf(const FileListRow& line) const {
  // The indices are checked against the current vectors, so a line built from older results gives
  // null instead of reading out of range.
  if (!line.exfat || line.exfat->partition >= partitions.size()) return nullptr;
  return &partitions[line.exfat->partition];
}

const ExfatEntry* ExfatResults::FileOf(const FileListRow& line) const {
  const ExfatFoundPartition* partition = PartitionOf(line);
  if (partition == nullptr || line.exfat->folder >= partition->folders.size()) return nullptr;
  const ExfatFoundFolder& folder = partition->folders[line.exfat->folder];
  return line.exfat->file < folder.files.size() ? &folder.files[line.exfat->file] : nullptr;
}

void PlaceExfatTrees(RecoveredResults& results, ExfatResults& exfat) {
  // Item ids are assigned afresh below, so the old mappings are dropped first.
  exfat.folder_items.clear();
  exfat.root_folders.clear();
  const ItemId root_item = results.RootItem();
  for (std::size_t p = 0; p < exfat.partitions.size(); ++p) {
    const ExfatFoundPartition& partition = exfat.partitions[p];
    const std::uint64_t cluster0 = Cluster0Sector(partition.fs.volume);
    // A folder comes after its parent in the list, so its parent's item is there when it is placed.
    std::vector<ItemId> items(partition.folders.size(), kNoItem);
    for (std::size_t f = 0; f < partition.folders.size(); ++f) {
      const ExfatFoundFolder& folder = partition.folders[f];
      if (folder.root) {
        items[f] = root_item;
        // All root directories share the single Root item, so they go into root_folders and not
        // into folder_items.
        exfat.root_folders.push_back({p, f});
        continue;
      }
      // A folder with no parent, with a parent index not yet placed (>= f), or with a root parent
      // goes under Root; this also keeps items[*folder.parent] from being read while still
      // kNoItem.
      const bool under_root = !folder.parent || *folder.parent >= f || partition.folders[*folder.parent].root;
      const ItemId parent_item = under_root ? root_item : items[*folder.parent];
      FolderNode node;
      node.name = folder.name;
      node.self = folder.self;
      // Folders under Root record 0 as their parent cluster.
      node.parent = under_root ? 0 : partition.folders[*folder.parent].self;
      if (folder.entry) {
        node.date = folder.entry->set.modified.DateWord();
        node.time = folder.entry->set.modified.TimeWord();
      }
      node.deleted = folder.deleted;
      // Gives the folder the same cluster-0 base FAT folders carry, so its cluster numbers map to
      // sectors in the same way.
      node.partition_start = cluster0;
      items[f] = results.AddFolderItem(parent_item, std::move(node));
      exfat.folder_items.emplace(items[f], ExfatFolderRef{p, f});
    }
  }
}

std::optional<RecordedTime> ExfatModified(const ExfatEntry& entry) {
  const std::uint64_t filetime = entry.set.modified.FileTime();
  // A zero FILETIME means the entry recorded no time.
  if (filetime == 0) return std::nullopt;
  return FileTimeMoment(filetime);
}

std::vector<FileListRow> ExfatFileLines(const ExfatResults& exfat, const std::vector<ExfatFolderRef>& folders) {
  std::vector<FileListRow> lines;
  for (const ExfatFolderRef& ref : folders) {
    const ExfatFoundFolder& folder = exfat.Folder(ref);
    // The reservation grows by each folder's file count as folders are added.
    lines.reserve(lines.size() + folder.files.size());
    for (std::size_t i = 0; i < folder.files.size(); ++i) {
      const ExfatEntry& file = folder.files[i];
      FileListRow line;
      line.name = file.set.name;
      line.type = DescribeFileType(ExtensionOf(file.set.name));
      line.size = file.set.data_length;
      const DateTimeText when = file.set.modified.Text();
      line.date = when.date;
      line.time = when.time;
      line.self = file.set.first_cluster;
      line.parent = folder.self;
      line.deleted = file.set.deleted;
      line.modified = ExfatModified(file);
      // These indices are what FileOf and PartitionOf resolve later.
      line.exfat = FileListRow::ExfatPlace{ref.partition, ref.folder, i};
      lines.push_back(std::move(line));
    }
  }
  return lines;
}

}  // namespace pellora
