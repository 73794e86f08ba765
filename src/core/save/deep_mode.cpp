#include "save/deep_mode.hpp"

#include "model/recovered_entry.hpp"
#include "save/save_run.hpp"

namespace pellora {

namespace {

void OnEveryPartition(SaveRun& run, const PartitionWork& save_files) {
  for (std::size_t row = 0; row < run.deep->Count() && !run.Stopped(); ++row) save_files(run.deep->Params(row));
}

}  // namespace

void OnPartitionOf(SaveRun& run, std::uint64_t cluster0_start, const PartitionWork& save_files) {
  const FileSystemParams& current = run.app.working_params;
  if (run.DeepMode() && cluster0_start != current.Cluster0Start) {
    for (std::size_t row = 0; row < run.deep->Count(); ++row) {
      if (run.deep->Cluster0StartOf(row) != cluster0_start) continue;
      save_files(run.deep->Params(row));
      return;
    }
  }
  save_files(current);
}

void WithFolderPartition(SaveRun& run, ItemId item, const PartitionWork& save_files) {
  const RecoveredResults& results = run.app.results;
  const FolderNode* node = run.DeepMode() ? results.nodes.ByItem(item) : nullptr;
  if (node == nullptr) {
    save_files(run.app.working_params);
    return;
  }
  const FolderNode* parent = results.nodes.ByItem(results.tree.Parent(item));
  if (parent != nullptr && parent->self != kMiscellaneousSelf && node->partition_start != parent->partition_start) {
    OnEveryPartition(run, save_files);
    return;
  }
  // Right under "Root", among the orphans, or on its parent's partition: the folder's own. (The
  // partition of the previous folder would read the clusters of a deeper folder of another
  // partition from the wrong sectors.)
  OnPartitionOf(run, node->partition_start, save_files);
}

void ForEveryPartition(SaveRun& run, const PartitionWork& save_files) {
  if (run.DeepMode()) {
    OnEveryPartition(run, save_files);
  } else {
    save_files(run.app.working_params);
  }
}

}  // namespace pellora
