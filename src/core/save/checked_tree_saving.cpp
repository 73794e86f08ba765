#include "save/checked_tree_saving.hpp"

#include <vector>

#include "model/date_time_format.hpp"
#include "model/recovered_entry.hpp"
#include "save/destination_naming.hpp"
#include "save/exfat_file_writer.hpp"
#include "save/fat_folder_saver.hpp"
#include "save/folder_creation.hpp"
#include "save/ntfs_folder_saver.hpp"

namespace pellora {

void ForEachInSubtree(const ResultTree& tree, ItemId item, const std::function<bool(ItemId)>& visit) {
  // An explicit stack: a damaged medium can nest folders deeper than the call stack would take.
  std::vector<ItemId> pending{item};
  while (!pending.empty()) {
    const ItemId at = pending.back();
    pending.pop_back();
    if (!visit(at)) continue;
    const auto& children = tree.Children(at);
    pending.insert(pending.end(), children.rbegin(), children.rend());
  }
}

void WalkCheckedTree(SaveRun& run, const CheckedTreeVisit& visit) {
  const ResultTree& tree = run.app.results.tree;
  const ItemId root = tree.FirstItem();
  if (root == kNoItem) return;
  std::vector<ItemId> pending(tree.Children(root).rbegin(), tree.Children(root).rend());
  while (!pending.empty() && !run.Stopped()) {
    const ItemId item = pending.back();
    pending.pop_back();
    switch (tree.Check(item)) {
      case CheckState::kPartlyChecked:
        visit.partly_checked(item);
        break;
      case CheckState::kChecked:
        if (!visit.checked(item)) continue;
        break;
      case CheckState::kUnchecked:
        break;
    }
    const auto& children = tree.Children(item);
    pending.insert(pending.end(), children.rbegin(), children.rend());
  }
  if (!run.Stopped() && tree.Check(root) == CheckState::kChecked) visit.root_files();
}

bool SaveFolderItem(SaveRun& run, ItemId item) {
  SaveState& state = run.state;
  const RecoveredResults& results = run.app.results;
  const std::filesystem::path wanted = TreeFolderDestination(results.tree, item, state.destination_base);
  const auto folder = CreateFolder(state.naming, run.app.ui, state.destination_base, wanted);
  ++state.counters.folders_saved;
  run.ShowCounters();
  if (!folder) {
    // Its files and subfolders are never reached (their paths are longer still): the folder stands
    // for them among what was not saved.
    state.unsaved.push_back({UnsavedItem::Kind::kNotWritten, wanted, "folder not made: path too long",
                             UnsavedItem::Cause::kNameRefused, 0});
    return false;
  }
  if (run.Exfat()) {
    for (const ExfatFolderRef& ref : run.app.exfat.FoldersOf(results, item)) {
      const ExfatFoundFolder& found = run.app.exfat.Folder(ref);
      if (found.entry) run.dates.Folder(*folder, ExfatModified(*found.entry));
      SaveExfatFolder(run, run.app.exfat.partitions[ref.partition], found, *folder);
    }
    return true;
  }
  const FolderNode* node = results.nodes.ByItem(item);
  if (node == nullptr) return true;
  const std::uint64_t self = node->self;
  // A FAT folder keeps the date and time words of its entry, an NTFS folder its creation time.
  run.dates.Folder(*folder, run.Ntfs() ? FileTimeMoment(node->date)
                                       : FatDateTime(static_cast<std::uint16_t>(node->date),
                                                     static_cast<std::uint16_t>(node->time)));
  WithFolderPartition(run, item, [&](const FileSystemParams& partition) {
    if (run.Fat()) {
      // The orphans' folder has no directory of its own.
      if (self != 0 && self != kMiscellaneousSelf) SaveFatFolder(run, run.VolumeOf(partition), self, *folder);
    } else if (run.Ntfs()) {
      SaveNtfsFolder(run, partition, self, *folder);
    }
  });
  return true;
}

void SaveRootFiles(SaveRun& run) {
  const std::filesystem::path& base = run.state.destination_base;
  if (run.Exfat()) {
    for (const ExfatFolderRef& ref : run.app.exfat.root_folders)
      SaveExfatFolder(run, run.app.exfat.partitions[ref.partition], run.app.exfat.Folder(ref), base);
    return;
  }
  if (run.Ntfs()) {
    SaveNtfsFolder(run, run.app.working_params, kNtfsRootRecord, base);
    return;
  }
  ForEveryPartition(run, [&](const FileSystemParams& partition) {
    if (run.Fat()) SaveFatFolder(run, run.VolumeOf(partition), 0, base);
  });
}

void SaveCheckedTree(SaveRun& run) {
  run.app.reporter.Guarded("Saving file on selected location...", "S", "8D", [&] {
    WalkCheckedTree(run, {.partly_checked =
                              [&](ItemId) {
                                ++run.state.counters.folders_saved;
                                run.ShowCounters();
                              },
                          .checked = [&](ItemId item) { return SaveFolderItem(run, item); },
                          .root_files = [&] { SaveRootFiles(run); }});
  });
}

}  // namespace pellora
