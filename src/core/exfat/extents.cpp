// The rules that place a file's clusters, live or deleted.
#include "exfat/extents.hpp"

#include <algorithm>

namespace pellora {

namespace {

// Rounds up: 5000 bytes in 4096-byte clusters gives 4096-byte quotient 1 plus 1 for the remainder,
// so 2 clusters, while exactly 8192 bytes gives 2. Both callers return early when cluster_bytes is
// 0.
std::uint64_t ClustersFor(std::uint64_t bytes, std::uint64_t cluster_bytes) {
  return bytes / cluster_bytes + (bytes % cluster_bytes != 0 ? 1 : 0);
}

// count clusters from first on, as far as the heap goes.
void TakeContiguous(const ExfatVolume& volume, std::uint32_t first, std::uint64_t count, ExfatExtents& e) {
  // Callers pass a first cluster inside the heap, so ClusterEnd() - first does not wrap. With
  // ClusterEnd 100, first 98 and count 5, only 2 clusters are taken and the extents stay
  // incomplete.
  const std::uint64_t take = std::min(count, volume.ClusterEnd() - first);
  if (take > 0) e.runs.push_back({first, static_cast<std::uint32_t>(take)});
  e.rule = ExtentRule::kContiguous;
}

// Without a bitmap nothing is known to be in use again.
std::uint64_t InUse(const AllocationBitmap& bitmap, const std::vector<ExfatRun>& runs) {
  // An empty bitmap counts nothing as in use, so a deleted chain can still pass as whole.
  if (bitmap.Covered() == 0) return 0;
  std::uint64_t used = 0;
  for (const ExfatRun& run : runs)
    for (std::uint64_t c = run.first; c < std::uint64_t{run.first} + run.count; ++c) used += bitmap.Allocated(c);
  return used;
}

}  // namespace

ExfatExtents ResolveExtents(const ExfatVolume& volume, FatReader& fat, const AllocationBitmap& bitmap,
                            const ExfatEntrySet& set) {
  ExfatExtents e;
  const std::uint64_t cluster_bytes = volume.ClusterBytes();
  // A folder's length is capped at the directory maximum, so a damaged DataLength cannot ask for
  // more clusters than that.
  const std::uint64_t length = set.Directory() ? std::min(set.data_length, kExfatMaxDirectoryBytes) : set.data_length;
  // An empty length, a zero cluster size or no allocation leaves the rule kNoData with needed 0.
  if (length == 0 || cluster_bytes == 0 || !set.AllocationPossible()) return e;
  e.needed = ClustersFor(length, cluster_bytes);
  const std::uint32_t first = set.first_cluster;
  // needed is already set here, so callers of an unplaced set still see how many clusters are
  // missing.
  if (!volume.InHeap(first)) {
    e.rule = ExtentRule::kUnplaced;
    return e;
  }
  if (set.NoFatChain()) {
    TakeContiguous(volume, first, e.needed, e);
  } else if (!set.deleted) {
    // The live chain is cut at needed clusters whatever ends it; a chain that ends early leaves
    // the extents incomplete.
    e.runs = FollowFatChain(fat, volume, first, e.needed).runs;
    e.rule = ExtentRule::kFatChain;
  } else {
    // One more than needed lets the walk read the link of the last needed cluster. With needed 3,
    // a chain that ends kEndOfChain at 3 clusters is whole; one that goes on stops kLimit at 4 and
    // is rejected.
    ExfatChain chain = FollowFatChain(fat, volume, first, e.needed + 1);
    if (chain.end == ChainEnd::kEndOfChain && chain.clusters == e.needed && InUse(bitmap, chain.runs) == 0) {
      e.runs = std::move(chain.runs);
      e.rule = ExtentRule::kFatChain;
    } else if (bitmap.Free(first)) {
      std::uint64_t taken = 0;
      // With first 10, needed 3 and cluster 11 allocated, this takes 10, 12 and 13; the heap's end
      // may stop it short.
      for (std::uint64_t c = first; c < volume.ClusterEnd() && taken < e.needed; ++c) {
        if (bitmap.Allocated(c)) continue;
        AppendCluster(e.runs, static_cast<std::uint32_t>(c));
        ++taken;
      }
      e.rule = ExtentRule::kFreeClusters;
    } else {
      // The first cluster is allocated again, so the clusters are taken as contiguous from it.
      TakeContiguous(volume, first, e.needed, e);
    }
  }
  // This runs under every rule a deleted set reaches, contiguous ones included; a live set keeps
  // 0.
  if (set.deleted) e.reused_clusters = InUse(bitmap, e.runs);
  return e;
}

ExfatExtents ChainExtents(const ExfatVolume& volume, FatReader& fat, std::uint32_t first, std::uint64_t max_clusters,
                          std::uint64_t byte_length) {
  ExfatExtents e;
  const std::uint64_t cluster_bytes = volume.ClusterBytes();
  if (cluster_bytes == 0) return e;
  if (!volume.InHeap(first)) {
    e.rule = ExtentRule::kUnplaced;
    // With no byte_length, an unplaced entry counts as needing one cluster.
    e.needed = byte_length != 0 ? ClustersFor(byte_length, cluster_bytes) : 1;
    return e;
  }
  ExfatChain chain = FollowFatChain(fat, volume, first, max_clusters);
  // Without byte_length, the walked chain sets needed, so Complete() holds for whatever was found.
  e.needed = byte_length != 0 ? std::min(max_clusters, ClustersFor(byte_length, cluster_bytes)) : chain.clusters;
  // A chain shorter than the length needs is replaced by contiguous clusters: a 2-cluster chain
  // where 5 are needed gives one run of 5 from first, cut at the heap's end.
  if (chain.clusters < e.needed) {
    TakeContiguous(volume, first, e.needed, e);
  } else {
    e.runs = std::move(chain.runs);
    e.rule = ExtentRule::kFatChain;
  }
  return e;
}

}  // namespace pellora
