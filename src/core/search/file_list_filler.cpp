/*
 * Builds the rows of the file list for a tree item. ReadFileList takes the names the item's
 * directory gives for its child folders, lays them over the folder lines, and appends the file
 * lines. The callbacks from both readings are combined into fill.learnt, which only
 * KeepFileListFill applies to app.results. FileLines discards what its reading learnt;
 * FillFileList runs both steps in turn.
 */
#include "search/file_list_filler.hpp"

#include <iterator>
#include <unordered_map>

#include "state/found_results.hpp"

namespace pellora {

std::vector<FileListRow> FileLines(AppState& app, ItemId item, std::stop_token stop) {
  if (!app.volumes) return {};
  // What the reading learnt is dropped here.
  std::function<void(RecoveredResults&)> ignored;
  return app.volumes->FileLines(app.results, item, ReadingOf(app, std::move(stop)), ignored);
}

FileListFill ReadFileList(AppState& app, ItemId item, std::stop_token stop) {
  FileListFill fill;
  app.reporter.Guarded("Populate select item", "TL", "13A", [&] {
    const RecoveredResults& results = app.results;
    // An item not in the tree, or no volumes, gives an empty fill.
    if (!results.tree.Contains(item) || !app.volumes) return;
    const FoundVolumes& volumes = *app.volumes;
    const VolumeReading reading = ReadingOf(app, stop);
    std::function<void(RecoveredResults&)> named;
    const std::vector<FoundVolumes::ChildName> names = volumes.ChildNames(results, item, reading, named);
    const FolderNode* node = results.nodes.ByItem(item);
    // An item without a folder node, such as Root, lists under the volumes' root self.
    fill.rows = FolderLines(results, item, node != nullptr ? node->self : volumes.RootSelf());
    // The folder lines show the names the directory just gave.
    if (!names.empty()) {
      // Maps each row's tree item to its row. With duplicate items, only the first row is updated.
      std::unordered_map<ItemId, std::size_t> row_of_item;
      for (std::size_t row = 0; row < fill.rows.size(); ++row) row_of_item.emplace(fill.rows[row].tree_item, row);
      for (const FoundVolumes::ChildName& child : names) {
        const auto row = row_of_item.find(child.item);
        if (row == row_of_item.end()) continue;
        fill.rows[row->second].name = child.name;
        // The directory can mark a row deleted but never clears the mark.
        if (child.deleted) fill.rows[row->second].deleted = true;
      }
    }
    std::function<void(RecoveredResults&)> listed;
    std::vector<FileListRow> files = volumes.FileLines(results, item, reading, listed);
    fill.rows.reserve(fill.rows.size() + files.size());
    std::move(files.begin(), files.end(), std::back_inserter(fill.rows));
    // learnt is set only when a reading produced something; it runs named, then listed.
    if (named || listed)
      fill.learnt = [named = std::move(named), listed = std::move(listed)](RecoveredResults& owner) {
        if (named) named(owner);
        if (listed) listed(owner);
      };
  });
  // Runs after the guarded block even when it returned early or failed.
  app.sectors.EndRun();
  return fill;
}

void KeepFileListFill(AppState& app, const FileListFill& fill) {
  if (fill.learnt) fill.learnt(app.results);
}

std::vector<FileListRow> FillFileList(AppState& app, ItemId item, std::stop_token stop) {
  FileListFill fill = ReadFileList(app, item, std::move(stop));
  KeepFileListFill(app, fill);
  return std::move(fill.rows);
}

}  // namespace pellora
