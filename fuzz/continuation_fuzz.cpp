// Clusters of a hostile medium that look like the later clusters of deleted folders: the test of
// each cluster and the joining of all of them into directories. Each cluster ends in one directory
// at most, and nothing crashes or runs away, however the entries point at each other.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <span>
#include <vector>

#include "fat/continuation_cluster.hpp"
#include "fat/continuation_joining.hpp"
#include "fat/directory_cluster.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // The first byte chooses the cluster size (1 to 8 sectors) and the FAT type; the rest is the
  // data area, cluster 2 first. Every cluster is also taken many times over (a medium of copies).
  const std::size_t cluster_bytes = 512 * (1 + (data[0] & 7));
  const pellora::EntryBounds bounds{.fat32 = (data[0] & 8) == 0, .max_cluster = 4096, .max_size = 1 << 24};
  const std::span<const std::byte> area(reinterpret_cast<const std::byte*>(data + 1), size - 1);
  std::vector<pellora::DirectoryClusterFacts> folders;
  std::vector<pellora::DirectoryClusterFacts> continuations;
  std::vector<std::uint32_t> known_files;
  const std::size_t copies = 1 + data[0] / 16;
  for (std::size_t copy = 0; copy < copies; ++copy) {
    for (std::size_t at = 0; at < area.size(); at += cluster_bytes) {
      const auto cluster = static_cast<std::uint32_t>(2 + copy * 4096 + at / cluster_bytes);
      const auto bytes = area.subspan(at, std::min(cluster_bytes, area.size() - at));
      if (pellora::IsDirectoryClusterStart(bytes)) {
        folders.push_back(pellora::ReadFolderClusterFacts(bytes, cluster, bounds));
        known_files.insert(known_files.end(), folders.back().files.begin(), folders.back().files.end());
      } else if (auto facts = pellora::ReadContinuationCluster(bytes, cluster, bounds)) {
        known_files.insert(known_files.end(), facts->files.begin(), facts->files.end());
        continuations.push_back(std::move(*facts));
      }
    }
  }
  std::sort(known_files.begin(), known_files.end());
  const pellora::ContinuationJoin join = pellora::JoinContinuations(folders, continuations, known_files);

  std::set<std::uint32_t> candidates;
  for (const auto& facts : continuations) candidates.insert(facts.cluster);
  std::set<std::uint32_t> taken;
  for (const auto& [self, clusters] : join.continued)
    for (const std::uint32_t cluster : clusters)
      if (!candidates.contains(cluster) || !taken.insert(cluster).second) std::abort();
  for (const auto& lost : join.lost)
    for (const std::uint32_t cluster : lost)
      if (!candidates.contains(cluster) || !taken.insert(cluster).second) std::abort();
  if (taken.size() != candidates.size()) std::abort();
  return 0;
}
