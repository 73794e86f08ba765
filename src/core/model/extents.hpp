// Where a found file's bytes lie, and the rule that placed them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/verdict.hpp"

namespace pellora {

// The rule that placed a file's bytes.
enum class PlacementRule : std::uint8_t {
  kNoData,        // nothing to read: an empty file, or no data the record names
  kLiveChain,     // the chain or the runs the file system keeps for it (FAT chain, NTFS data runs)
  kContiguous,    // the clusters from its first on, one after another: how a deleted file is guessed
  kFreeClusters,  // a deleted exFAT file: the clusters the bitmap marks free, from its first on
  kResident,      // its bytes lie in the record that names it (NTFS)
  kRebuilt,       // its clusters were found by their content
  kUnplaced,      // its first cluster lies outside the volume: nothing can be read
};

// count clusters that follow each other on the volume, from cluster first on.
struct ClusterRun {
  std::uint64_t first = 0;
  std::uint64_t count = 0;

  bool operator==(const ClusterRun&) const = default;
};

struct Extents {
  PlacementRule rule = PlacementRule::kNoData;
  std::vector<ClusterRun> runs;     // in file order
  std::uint64_t length = 0;         // the file's bytes
  std::vector<std::byte> resident;  // kResident: the bytes themselves
  Verdict verdict;                  // unchecked unless a check of its content proved more
};

}  // namespace pellora
