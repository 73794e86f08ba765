// The exFAT volumes a search read, with their folder trees, and which result-tree item shows which folder.
#pragma once

#include <cstddef>
#include <optional>
#include <unordered_map>
#include <vector>

#include "exfat/folder_tree.hpp"
#include "model/file_list.hpp"
#include "model/recovered_results.hpp"

namespace pellora {

struct ExfatFolderRef {
  std::size_t partition = 0;
  std::size_t folder = 0;
  bool operator==(const ExfatFolderRef&) const = default;
};

// Every file and folder the search found is kept here with where its data lies, so that listing,
// opening and saving read nothing but the files themselves. Each volume is read from its own
// device and geometry; no volume is ever made the current one.
struct ExfatResults {
  std::vector<ExfatFoundPartition> partitions;
  // Folder items of the result tree; the "Root" item lists the root directories (root_folders).
  std::unordered_map<ItemId, ExfatFolderRef> folder_items;
  std::vector<ExfatFolderRef> root_folders;

  bool Empty() const { return partitions.empty(); }
  // No volume holds a file or a folder besides its root directory.
  bool FoundNothing() const;
  void Clear() { *this = ExfatResults{}; }
  const ExfatFoundFolder& Folder(ExfatFolderRef ref) const { return partitions[ref.partition].folders[ref.folder]; }
  // The folders an item lists: its own, or for the "Root" item every volume's root directory.
  std::vector<ExfatFolderRef> FoldersOf(const RecoveredResults& results, ItemId item) const;
  // The file a line of the file list stands for, when it still exists.
  const ExfatEntry* FileOf(const FileListRow& line) const;
  const ExfatFoundPartition* PartitionOf(const FileListRow& line) const;
};

// Places the volumes' folders into the result tree: each volume's root directory is the "Root"
// item, its folders and its lost folders go under it, and every folder below under its parent.
// Folders are told apart by their place, never by their first cluster: a deleted folder and the
// folder that uses its cluster now are two.
void PlaceExfatTrees(RecoveredResults& results, ExfatResults& exfat);

// The file lines of the folders an item lists: name, type, size, the date and time the entry says
// it was last written, and its place.
std::vector<FileListRow> ExfatFileLines(const ExfatResults& exfat, const std::vector<ExfatFolderRef>& folders);

// The date and time a folder's or file's entry says it was last written, for a save that keeps dates.
std::optional<RecordedTime> ExfatModified(const ExfatEntry& entry);

}  // namespace pellora
