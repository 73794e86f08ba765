/*
 * Saves the folders ticked in the result tree. SaveCheckedTree runs WalkCheckedTree inside a
 * guarded step and hands it three callbacks. A partly ticked folder only adds to the folder count.
 * A ticked folder goes through SaveFolderItem, which makes its destination folder and has the
 * found volumes write its own files. A ticked "Root" gets its root-directory files last, through
 * SaveRootFiles. The loops check run.Stopped(), so Stop ends the work between folders and between
 * found folders.
 */
#include "save/checked_tree_saving.hpp"

#include <vector>

#include "save/destination_naming.hpp"
#include "save/folder_creation.hpp"
#include "save/found_file_writer.hpp"

namespace pellora {

void ForEachInSubtree(const ResultTree& tree, ItemId item, const std::function<bool(ItemId)>& visit) {
  // An explicit stack: a damaged medium can nest folders deeper than the call stack would take.
  std::vector<ItemId> pending{item};
  while (!pending.empty()) {
    const ItemId at = pending.back();
    pending.pop_back();
    // A false visit prunes the item: its children are never pushed, so its whole subtree is
    // skipped.
    if (!visit(at)) continue;
    const auto& children = tree.Children(at);
    // Children are pushed in reverse so the first is popped next. With children A, B and C, the
    // stack gets C, B, A, and A with all of its subtree is visited before B.
    pending.insert(pending.end(), children.rbegin(), children.rend());
  }
}

void WalkCheckedTree(SaveRun& run, const CheckedTreeVisit& visit) {
  const ResultTree& tree = run.app.results.tree;
  const ItemId root = tree.FirstItem();
  if (root == kNoItem) return;
  // Only the children of the root start the walk. The root itself is never visited here; its own
  // files come at the end through root_files.
  std::vector<ItemId> pending(tree.Children(root).rbegin(), tree.Children(root).rend());
  while (!pending.empty() && !run.Stopped()) {
    const ItemId item = pending.back();
    pending.pop_back();
    switch (tree.Check(item)) {
      case CheckState::kPartlyChecked:
        visit.partly_checked(item);
        break;
      case CheckState::kChecked:
        // A false return skips pushing the children, so the subfolders of a folder that could not
        // be made stay out of the walk.
        if (!visit.checked(item)) continue;
        break;
      // An unticked folder saves nothing, but its children are still walked, since a ticked folder
      // may lie below it.
      case CheckState::kUnchecked:
        break;
    }
    const auto& children = tree.Children(item);
    pending.insert(pending.end(), children.rbegin(), children.rend());
  }
  // The root files are saved only when the run was not stopped and the root itself is fully
  // ticked; a partly ticked root gets none of them.
  if (!run.Stopped() && tree.Check(root) == CheckState::kChecked) visit.root_files();
}

bool SaveFolderItem(SaveRun& run, ItemId item) {
  SaveState& state = run.state;
  const RecoveredResults& results = run.app.results;
  const std::filesystem::path wanted = TreeFolderDestination(results.tree, item, state.destination_base);
  const auto folder = CreateFolder(state.naming, run.app.ui, state.destination_base, wanted);
  // Counted as saved only when it is there: a full destination may refuse it.
  std::error_code unseen;
  if (folder && std::filesystem::is_directory(*folder, unseen)) ++state.counters.folders_saved;
  run.ShowCounters();
  if (!folder) {
    // Its files and subfolders are never reached (their paths are longer still): the folder stands
    // for them among what was not saved.
    state.unsaved.push_back({UnsavedItem::Kind::kNotWritten, wanted, "folder not made: path too long",
                             UnsavedItem::Cause::kNameRefused, 0});
    return false;
  }
  const FoundVolumes* volumes = run.Volumes();
  // With no found volumes, or no node for the item, the folder is made but nothing is written into
  // it. True still lets the walk go on into its subfolders.
  if (volumes == nullptr || results.nodes.ByItem(item) == nullptr) return true;
  // The folder keeps the time its entry recorded.
  run.dates.Folder(*folder, volumes->FolderTime(results, item));
  // One tree item can stand for several found folders; the files of each go into the same
  // destination folder.
  for (const FoundRef& ref : volumes->SavedFolders(results, item)) {
    if (run.Stopped()) break;
    SaveFolderFiles(run, ref, *folder);
  }
  return true;
}

void SaveRootFiles(SaveRun& run) {
  const FoundVolumes* volumes = run.Volumes();
  if (volumes == nullptr) return;
  for (const FoundRef& ref : volumes->RootFolders()) {
    if (run.Stopped()) return;
    SaveFolderFiles(run, ref, run.state.destination_base);
  }
}

void SaveCheckedTree(SaveRun& run) {
  run.app.reporter.Guarded("Saving file on selected location...", "S", "8D", [&] {
    WalkCheckedTree(run, {.partly_checked =
                              [&](ItemId) {
                                // A partly ticked folder is counted as saved, but nothing is made
                                // for it here.
                                ++run.state.counters.folders_saved;
                                run.ShowCounters();
                              },
                          .checked = [&](ItemId item) { return SaveFolderItem(run, item); },
                          .root_files = [&] { SaveRootFiles(run); }});
  });
}

}  // namespace pellora
