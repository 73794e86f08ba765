// Runs of adjacent clusters: how the engine holds where a file's or a folder's data lies.
#pragma once

#include <cstdint>
#include <vector>

namespace pellora {

// count clusters that follow each other in the heap, from cluster first on.
struct ExfatRun {
  std::uint32_t first = 0;
  std::uint32_t count = 0;

  bool operator==(const ExfatRun&) const = default;
};

// Adds a cluster after the runs: to the last run when it follows it, else as a run of its own.
inline void AppendCluster(std::vector<ExfatRun>& runs, std::uint32_t cluster) {
  if (!runs.empty() && std::uint64_t{runs.back().first} + runs.back().count == cluster) {
    ++runs.back().count;
  } else {
    runs.push_back({cluster, 1});
  }
}

inline std::uint64_t RunClusters(const std::vector<ExfatRun>& runs) {
  std::uint64_t clusters = 0;
  for (const ExfatRun& run : runs) clusters += run.count;
  return clusters;
}

}  // namespace pellora
