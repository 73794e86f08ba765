#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "model/result_tree.hpp"
#include "recognition/partition_params.hpp"

namespace pellora {

class SaveRun;

// Deep Search's table of the partitions it found, as saving uses it. A folder of a Deep Search
// result carries the Cluster0Start of its partition; its files are read with that partition's
// values.
class DeepPartitions {
 public:
  virtual ~DeepPartitions() = default;
  virtual std::size_t Count() const = 0;
  virtual std::uint64_t Cluster0StartOf(std::size_t row) const = 0;
  // The values of a row's partition, as the engines read its clusters with.
  virtual FileSystemParams Params(std::size_t row) const = 0;
};

// Work done on one partition, whose values it is handed.
using PartitionWork = std::function<void(const FileSystemParams& partition)>;

// Runs save_files for a ticked folder on the partition its files lie on. In Deep mode: a folder
// whose partition differs from its parent folder's is read once on every partition of the table,
// since its directory may lie on any of them; any other folder (right under "Root", under
// "ZYD_Miscellaneous", or on its parent's partition) on the partition whose cluster-0 sector it
// carries; outside Deep mode on the current partition.
void WithFolderPartition(SaveRun& run, ItemId item, const PartitionWork& save_files);

// Runs save_files on the partition of this cluster-0 sector (Deep mode, when the table has it;
// else on the current partition).
void OnPartitionOf(SaveRun& run, std::uint64_t cluster0_start, const PartitionWork& save_files);

// Runs save_files once on the current partition, or in Deep mode once on each partition of the
// table in turn (the root directory's own files).
void ForEveryPartition(SaveRun& run, const PartitionWork& save_files);

}  // namespace pellora
