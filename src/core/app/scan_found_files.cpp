/*
 * Lists the named files that a part's searches found, and merges the card byte runs they occupy.
 * ListFoundFiles walks the volumes' root folders, then the result tree depth first. It lists each
 * folder once, gives each file a verdict and a kind, and adds the runs of placed contents to
 * claimed. JoinedRuns sorts and merges such runs.
 */
#include "app/scan_found_files.hpp"

#include <algorithm>
#include <set>
#include <utility>

#include "search/content_verdicts.hpp"

namespace pellora {

// Empty runs are dropped; the rest, sorted by offset, are merged where they overlap or touch. For
// example, {0,10}, {10,5} and {30,2} become {0,15} and {30,2}.
std::vector<MediumRun> JoinedRuns(std::vector<MediumRun> runs) {
  std::erase_if(runs, [](const MediumRun& run) { return run.length == 0; });
  std::sort(runs.begin(), runs.end(), [](const MediumRun& a, const MediumRun& b) { return a.offset < b.offset; });
  std::vector<MediumRun> joined;
  for (const MediumRun& run : runs) {
    if (!joined.empty() && run.offset <= joined.back().offset + joined.back().length) {
      MediumRun& last = joined.back();
      // The end is the larger of the two ends, so {0,100} followed by {20,10} stays {0,100}.
      last.length = std::max(last.offset + last.length, run.offset + run.length) - last.offset;
    } else {
      joined.push_back(run);
    }
  }
  return joined;
}

std::vector<ScanNamedFile> ListFoundFiles(const FoundVolumes& volumes, const RecoveredResults& results,
                                          const VolumeReading& reading, const ScanKinds& kinds, std::size_t part,
                                          std::vector<MediumRun>& claimed) {
  std::vector<ScanNamedFile> files;
  std::set<std::pair<std::uint32_t, std::uint64_t>> listed;
  const auto list_folder = [&](const FoundRef& folder, const std::string& path) {
    // A folder reached more than once, from the roots or from the tree, is listed only once, keyed
    // by its volume and folder number.
    if (!listed.insert({folder.volume, folder.folder}).second) return;
    const std::optional<ClusterPlace> place = volumes.Clusters(folder.volume);
    for (FileListRow& row : volumes.FilesToSave(results, folder, reading)) {
      // A stop returns with the files listed so far.
      if (reading.stop.stop_requested()) return;
      if (row.IsFolder()) continue;
      FoundContent content = volumes.Content(results, row, reading);
      // The verdict the listing of a search gives; a deleted photo's rebuild also says which
      // clusters it holds.
      Verdict verdict = content.extents.verdict;
      // With a reporter, the content check runs inside its Guarded call; without one, it runs
      // directly.
      if (HasContentCheck(row)) {
        const auto check = [&] { verdict = ContentVerdict(volumes, reading.sectors, row, content, reading.stop); };
        if (reading.reporter != nullptr)
          reading.reporter->Guarded("Checking recovered file...", "CV", "1A", check);
        else
          check();
      }
      // Runs are claimed only when the volume has a cluster place and the content is placed.
      if (place && content.placed)
        for (const MediumRun& run : MediumRunsOf(content.extents, *place)) claimed.push_back(run);
      ScanNamedFile file{
          .part = part, .folder = path, .row = std::move(row), .kind = ScanKind::kOther, .verdict = std::move(verdict)};
      // The kind comes from the file name alone.
      file.kind = kinds.OfFileName(file.row.name);
      files.push_back(std::move(file));
    }
  };
  const ResultTree& tree = results.tree;
  for (const FoundRef& folder : volumes.RootFolders()) list_folder(folder, "");
  // Depth first in display order, as the tree shows the folders.
  std::vector<ItemId> pending(tree.TopLevel().rbegin(), tree.TopLevel().rend());
  while (!pending.empty() && !reading.stop.stop_requested()) {
    const ItemId item = pending.back();
    pending.pop_back();
    for (const FoundRef& folder : volumes.SavedFolders(results, item)) list_folder(folder, tree.PathBelowTop(item));
    const auto& children = tree.Children(item);
    pending.insert(pending.end(), children.rbegin(), children.rend());
  }
  return files;
}

}  // namespace pellora
