// Building the folder trees of rebuilt exFAT volumes from found entry sets.
#include "exfat/found_tree.hpp"

#include <algorithm>
#include <numeric>

#include "exfat/cluster_links.hpp"
#include "exfat/found_lister.hpp"
#include "exfat/lost_folder_assembly.hpp"
#include "exfat/volume_walk.hpp"

namespace pellora {

namespace {

// A bitmap that has the root directory's own cluster free belongs to something else (a volume
// formatted over this one with another geometry): nothing is known to be free then.
void DropForeignBitmap(ExfatFileSystem& fs) {
  const std::uint32_t root = fs.volume.geometry.root_cluster;
  if (fs.BitmapRead() && fs.volume.InHeap(root) && fs.bitmap.Free(root)) fs.bitmap = AllocationBitmap();
}

// One volume's share of the finds: its clusters' links, its lister (which gives the volume the sets
// of every directory it lists), and the lost clusters it took.
struct VolumeWork {
  VolumeWork(const ExfatEvidence& evidence, const ExfatFileSystem& fs, std::vector<std::size_t>& owner,
             std::size_t index)
      : links(evidence, fs), lister(evidence, fs, links, [&evidence, &fs, &owner, index](const auto& runs) {
          const ExfatVolume& v = fs.volume;
          for (const ExfatRun& run : runs) {
            if (!v.InHeap(run.first)) continue;
            const std::uint64_t first = v.ClusterSector(run.first) * kSectorSize;
            const auto [from, to] = evidence.SetsIn(first, first + std::uint64_t{run.count} * v.ClusterBytes());
            for (std::size_t i = from; i < to; ++i)
              if (owner[i] == kUnownedSet) owner[i] = index;
          }
        }) {}

  ExfatClusterLinks links;
  ExfatFoundLister lister;
  std::vector<std::size_t> taken;
};

// The root directory and every folder it reaches, each read once. Without a FAT the root's chain
// is one cluster; its other clusters are those that continue it.
void WalkReached(ExfatFoundPartition& partition, VolumeWork& work) {
  const ExfatFileSystem& fs = partition.fs;
  const ExfatVolume& v = fs.volume;
  if (!v.InHeap(v.geometry.root_cluster) || fs.root.runs.empty()) return;
  const ExfatExtents root = partition.how.origin == ExfatFoundOrigin::kInferred && !partition.how.fat_located
                                ? work.links.Linked(v.geometry.root_cluster, kExfatMaxDirectoryBytes / v.ClusterBytes())
                                : fs.root;
  WalkFromRoot(
      partition, root,
      [&work](const ExfatExtents& directory, std::uint64_t length) { return work.lister.List(directory, length); },
      false);
}

}  // namespace

std::vector<ExfatFoundPartition> ArrangeExfatVolumes(const ExfatEvidence& evidence,
                                                     std::vector<ExfatFoundVolume> volumes) {
  std::vector<ExfatFoundPartition> partitions;
  partitions.reserve(volumes.size());
  for (ExfatFoundVolume& volume : volumes) {
    ExfatFoundPartition partition;
    partition.fs = OpenExfatFileSystem(std::move(volume.volume));
    partition.how = volume.how;
    DropForeignBitmap(partition.fs);
    partitions.push_back(std::move(partition));
  }
  std::vector<std::size_t> owner(evidence.Finds().sets.size(), kUnownedSet);
  std::vector<VolumeWork> work;
  work.reserve(partitions.size());
  for (std::size_t i = 0; i < partitions.size(); ++i) work.emplace_back(evidence, partitions[i].fs, owner, i);
  for (std::size_t i = 0; i < partitions.size(); ++i) WalkReached(partitions[i], work[i]);
  // What no root reached goes to the best-confirmed volume that can hold it; boot sectors first
  // among equals.
  std::vector<std::size_t> order(partitions.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const ExfatProvenance& x = partitions[a].how;
    const ExfatProvenance& y = partitions[b].how;
    if (x.confirmed != y.confirmed) return x.confirmed > y.confirmed;
    return (x.origin != ExfatFoundOrigin::kInferred) > (y.origin != ExfatFoundOrigin::kInferred);
  });
  for (const bool confirmed : {true, false})
    for (const std::size_t i : order)
      ClaimLostClusters(evidence, partitions[i].fs.volume, work[i].links, confirmed, owner, i, work[i].taken);
  // Top lost folders are numbered on across the volumes.
  std::uint64_t unnamed = 0;
  for (std::size_t i = 0; i < partitions.size(); ++i)
    AssembleLostFolders(partitions[i], work[i].links, work[i].lister, std::move(work[i].taken), unnamed);
  return partitions;
}

}  // namespace pellora
