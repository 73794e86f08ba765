/*
 * Walks selected file-list rows in their order and sends folder rows and file rows to two
 * callbacks. Each folder row expands to every item of its subtree in the result tree.
 * SaveSelectedRows plugs saving into this walk, and the selection count uses the same walk, so the
 * count and the save visit the same items.
 */
#include "save/selected_rows_saving.hpp"

#include "save/checked_tree_saving.hpp"
#include "save/destination_naming.hpp"
#include "save/found_file_writer.hpp"

namespace pellora {

void WalkSelectedRows(SaveRun& run, const std::vector<FileListRow>& rows, const std::function<bool(ItemId)>& folder,
                      const std::function<void(const FileListRow&)>& file) {
  const ResultTree& tree = run.app.results.tree;
  for (const FileListRow& row : rows) {
    if (run.Stopped()) return;
    if (row.IsFolder()) {
      // A folder row whose tree item is no longer in the result tree is skipped without a
      // callback.
      if (!tree.Contains(row.tree_item)) continue;
      // The visitor returns false as soon as the run is stopped, whatever the folder callback
      // would have returned.
      ForEachInSubtree(tree, row.tree_item, [&](ItemId item) { return !run.Stopped() && folder(item); });
    } else {
      file(row);
    }
  }
}

void SaveSelectedRows(SaveRun& run, const std::vector<FileListRow>& rows) {
  run.app.reporter.Guarded("Save selected items...", "S", "8TB", [&] {
    WalkSelectedRows(
        run, rows, [&](ItemId item) { return SaveFolderItem(run, item); },
        [&](const FileListRow& row) {
          // The counters are shown before each file write, so the display reflects the files
          // written before this one.
          run.ShowCounters();
          // A line is read from the volume it was listed from.
          WriteFoundFile(run, row, FileDestination(run.state.destination_base, row.name, row.short_name));
        });
  });
}

}  // namespace pellora
