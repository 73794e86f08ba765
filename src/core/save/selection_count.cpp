/*
 * Fills the run's selected counters before a save, walking the selection with the same walks the
 * save uses. Checked-tree selections go through WalkCheckedTree and selected rows through
 * WalkSelectedRows. Folder items add one folder plus the files their saved folders hold, and file
 * rows add one file and their size in bytes. Each step is followed by ShowCount.
 */
#include "save/selection_count.hpp"

#include "save/checked_tree_saving.hpp"
#include "save/found_file_writer.hpp"
#include "save/selected_rows_saving.hpp"

namespace pellora {

namespace {

// The files a ticked folder's saving will hand to the file writers.
std::uint64_t FolderItemFiles(SaveRun& run, ItemId item) {
  const FoundVolumes* volumes = run.Volumes();
  // With no volumes, or an item without a node, the result is 0, so CountFolder still adds the
  // folder but no files.
  if (volumes == nullptr || run.app.results.nodes.ByItem(item) == nullptr) return 0;
  std::uint64_t files = 0;
  for (const FoundRef& ref : volumes->SavedFolders(run.app.results, item)) {
    if (run.Stopped()) break;
    // Each saved folder is counted inside the volume's count_folder step, and the files add up
    // across all saved folders of the item.
    InStep(run, volumes->Steps().count_folder, [&] { files += CountFolderFiles(run, ref); });
  }
  return files;
}

void CountFolder(SaveRun& run, ItemId item) {
  SaveCounters& counters = run.state.counters;
  ++counters.folders_selected;
  counters.files_selected += FolderItemFiles(run, item);
  run.ShowCount();
}

void CountTree(SaveRun& run) {
  SaveCounters& counters = run.state.counters;
  run.app.reporter.Guarded("Calculating selected tree item to be saved...", "S", "8TA", [&] {
    WalkCheckedTree(run, {.partly_checked =
                              [&](ItemId) {
                                // A partly checked folder adds itself to the folder count but
                                // contributes no files here.
                                ++counters.folders_selected;
                                run.ShowCount();
                              },
                          .checked =
                              [&](ItemId item) {
                                CountFolder(run, item);
                                return true;
                              },
                          .root_files =
                              [&] {
                                // Files directly in the root folders are counted only when volumes
                                // exist; ShowCount runs either way.
                                if (const FoundVolumes* volumes = run.Volumes())
                                  for (const FoundRef& ref : volumes->RootFolders()) {
                                    if (run.Stopped()) break;
                                    counters.files_selected += CountFolderFiles(run, ref);
                                  }
                                run.ShowCount();
                              }});
  });
}

void CountRows(SaveRun& run, const std::vector<FileListRow>& rows) {
  const FoundVolumes* volumes = run.Volumes();
  run.app.reporter.Guarded("Calculating data size...", "S", "8B1", [&] {
    WalkSelectedRows(
        run, rows,
        [&](ItemId item) {
          // Without volumes, folder rows add nothing, but returning true keeps the walk going.
          if (volumes == nullptr) return true;
          const SaveStep& step = volumes->Steps().count_row_folder;
          // Every folder item under a selected folder row is counted inside the count_row_folder
          // step's own guard.
          run.app.reporter.Guarded(step.label, "S", step.site, [&] { CountFolder(run, item); });
          return true;
        },
        [&](const FileListRow& row) {
          // Only file rows add bytes. For example, two file rows of 100 and 250 bytes give
          // files_selected 2 and bytes_selected 350.
          ++run.state.counters.files_selected;
          run.state.counters.bytes_selected += row.size;
          run.ShowCount();
        });
  });
}

}  // namespace

bool CountSelection(SaveRun& run, SaveSource source, const std::vector<FileListRow>& rows) {
  // All three counters start at zero, so repeating the count does not add to an earlier one.
  run.state.counters.files_selected = 0;
  run.state.counters.folders_selected = 0;
  run.state.counters.bytes_selected = 0;
  if (source == SaveSource::kSelectedRows) {
    CountRows(run, rows);
  } else {
    CountTree(run);
  }
  // Returns false if the stop came at any point during the walk.
  return !run.Stopped();
}

}  // namespace pellora
