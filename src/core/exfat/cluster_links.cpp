// Surveying the found sets of a heap cluster by cluster, and linking the clusters of a directory.
#include "exfat/cluster_links.hpp"

#include <algorithm>

#include "exfat/entry_set.hpp"

namespace pellora {

namespace {

// Tails tried against heads for entry sets that run from one cluster into another.
constexpr std::size_t kMaxJoinTries = 4096;
// Bytes read from one end of a cluster when testing a join. EdgeBytes clips this to the cluster
// size.
constexpr std::uint64_t kJoinBytes = 1024;

// An entry set begins among the tail's last entries and ends where the head's first set begins.
bool SplitSetJoins(const std::vector<std::byte>& tail, const std::vector<std::byte>& head, std::uint64_t head_first) {
  // A head_first of 0 means the head cluster opens with a set, so nothing can run into it. One
  // beyond the bytes read cannot be reached.
  if (tail.empty() || head_first == 0 || head_first > head.size()) return false;
  std::vector<std::byte> joined(tail);
  joined.insert(joined.end(), head.begin(), head.end());
  ExfatEntrySet set;
  // A set cannot start further back than its greatest size from the tail's end and still cross it,
  // so only entry offsets within that window are tried.
  const std::size_t from = tail.size() > kExfatMaxSetBytes ? tail.size() - kExfatMaxSetBytes : 0;
  for (std::size_t at = from; at < tail.size(); at += kExfatEntrySize) {
    if (ParseEntrySet(joined, at, set) != EntrySetParse::kSet) continue;
    // The set must end exactly where the head's first set begins. For example, with a 1024-byte
    // tail, a 3-entry set at 960 ends at 1056 = 1024 + 32, which matches a head_first of 32.
    if (at + set.EntryCount() * kExfatEntrySize == tail.size() + head_first) return true;
  }
  return false;
}

}  // namespace

ExfatClusterLinks::ExfatClusterLinks(const ExfatEvidence& evidence, const ExfatFileSystem& fs,
                                     const std::unordered_set<std::uint32_t>& named)
    : fs_(fs) {
  // Link works on the clusters_ records that Survey fills, so Survey must run first.
  Survey(evidence, named);
  Link();
}

void ExfatClusterLinks::Survey(const ExfatEvidence& evidence, const std::unordered_set<std::uint32_t>& also_named) {
  const ExfatVolume& v = fs_.volume;
  const auto& sets = evidence.Finds().sets;
  const auto [from, to] = evidence.SetsIn(HeapSector(v) * kSectorSize, v.end_sector * kSectorSize);
  std::unordered_set<std::uint32_t> named = also_named;
  for (std::size_t i = from; i < to; ++i)
    if (sets[i].set.Directory()) named.insert(sets[i].set.first_cluster);
  for (std::size_t i = from; i < to; ++i) {
    const std::uint64_t cluster = ClusterOfSector(v, sets[i].Sector());
    if (cluster == 0) continue;
    const std::uint64_t offset = sets[i].position - v.ClusterSector(cluster) * kSectorSize;
    // Consecutive sets in one cluster share a record. Its first field is the offset of the
    // cluster's first set. Info's binary search needs clusters_ in ascending cluster order.
    if (clusters_.empty() || clusters_.back().cluster != cluster)
      clusters_.push_back(
          {static_cast<std::uint32_t>(cluster), offset, 0, false, named.contains(static_cast<std::uint32_t>(cluster))});
    ExfatClusterInfo& c = clusters_.back();
    c.last_end = offset + sets[i].set.EntryCount() * kExfatEntrySize;
    c.has_end = c.has_end || sets[i].end_follows;
  }
}

void ExfatClusterLinks::Link() {
  const ExfatVolume& v = fs_.volume;
  const std::uint64_t cluster_bytes = v.ClusterBytes();
  FatReader fat(v);
  std::vector<std::size_t> heads, tails;
  for (std::size_t i = 0; i < clusters_.size(); ++i) {
    const ExfatClusterInfo& c = clusters_[i];
    // Joins a cluster to the one numbered before it when that one has no end marker, its last set
    // overruns by exactly this cluster's first offset, and this cluster is not a named folder
    // start. For example, a last_end of 4160 with 4096-byte clusters joins a first offset of 64.
    if (i > 0 && !clusters_[i - 1].has_end && clusters_[i - 1].cluster + 1u == c.cluster && !c.named &&
        clusters_[i - 1].last_end == cluster_bytes + c.first) {
      Join(clusters_[i - 1].cluster, c.cluster);
      continue;
    }
    // A first set that starts late, but within one set's greatest size, may have a set from
    // another cluster running into the bytes before it.
    if (c.first > 0 && c.first < kExfatMaxSetBytes && !c.named) heads.push_back(i);
  }
  for (std::size_t i = 0; i < clusters_.size(); ++i) {
    const ExfatClusterInfo& c = clusters_[i];
    if (c.has_end || next_.contains(c.cluster)) continue;
    const auto link = fat.Entry(c.cluster);
    // A FAT link is followed only to a surveyed heap cluster that nothing yet continues into, so
    // each cluster keeps at most one predecessor.
    if (link && v.InHeap(*link) && Info(*link) != nullptr && !continued_.contains(*link)) {
      Join(c.cluster, *link);
      continue;
    }
    // A cluster whose last set ends early has room for a set split across its end.
    if (c.last_end < cluster_bytes) tails.push_back(i);
  }
  std::size_t tries = 0;
  // Each try reads a tail cluster from the medium, so the tries are capped in total across all
  // heads.
  for (const std::size_t h : heads) {
    if (tries >= kMaxJoinTries) break;
    const ExfatClusterInfo& head = clusters_[h];
    if (continued_.contains(head.cluster)) continue;
    const std::vector<std::byte> head_bytes = EdgeBytes(head.cluster, false);
    for (const std::size_t t : tails) {
      const ExfatClusterInfo& tail = clusters_[t];
      if (tries >= kMaxJoinTries || head_bytes.empty()) break;
      if (tail.cluster == head.cluster || next_.contains(tail.cluster)) continue;
      ++tries;
      if (!SplitSetJoins(EdgeBytes(tail.cluster, true), head_bytes, head.first)) continue;
      // The first tail that fits wins, and the break gives the head a single predecessor.
      Join(tail.cluster, head.cluster);
      break;
    }
  }
}

void ExfatClusterLinks::Join(std::uint32_t from, std::uint32_t to) {
  // next_ records the successor of a cluster. continued_ marks a cluster that already has a
  // predecessor, which the later passes check before joining into it.
  next_[from] = to;
  continued_.insert(to);
}

const ExfatClusterInfo* ExfatClusterLinks::Info(std::uint32_t cluster) const {
  const auto found = std::lower_bound(clusters_.begin(), clusters_.end(), cluster,
                                      [](const ExfatClusterInfo& c, std::uint32_t n) { return c.cluster < n; });
  return found != clusters_.end() && found->cluster == cluster ? &*found : nullptr;
}

std::vector<std::byte> ExfatClusterLinks::EdgeBytes(std::uint32_t cluster, bool last) const {
  const ExfatVolume& v = fs_.volume;
  const std::uint64_t bytes = std::min(kJoinBytes, v.ClusterBytes());
  std::vector<std::byte> out(bytes);
  // The sector is counted from the volume's start. For the last bytes it skips (ClusterBytes -
  // bytes) / kSectorSize sectors into the cluster.
  const std::uint64_t sector =
      v.ClusterSector(cluster) - v.start_sector + (last ? (v.ClusterBytes() - bytes) / kSectorSize : 0);
  // An empty result makes SplitSetJoins refuse a tail, and it ends the tail loop for a head.
  if (!v.ReadVolumeSectors(sector, out)) out.clear();
  return out;
}

ExfatExtents ExfatClusterLinks::Linked(std::uint32_t first, std::uint64_t needed) const {
  ExfatExtents extents;
  extents.needed = needed;
  std::unordered_set<std::uint32_t> taken;
  // The walk stops at needed clusters, at a cluster with no successor, or on returning to a
  // cluster already taken, which ends a cycle.
  for (std::uint32_t at = first; taken.size() < needed && taken.insert(at).second;) {
    AppendCluster(extents.runs, at);
    const auto next = next_.find(at);
    if (next == next_.end()) break;
    at = next->second;
  }
  extents.rule = extents.runs.size() > 1 ? ExtentRule::kFatChain : ExtentRule::kContiguous;
  return extents;
}

std::vector<std::vector<ExfatRun>> ExfatClusterLinks::Group(const std::vector<std::size_t>& clusters) const {
  std::unordered_set<std::uint32_t> claimed;
  for (const std::size_t i : clusters) claimed.insert(clusters_[i].cluster);
  // Clusters whose predecessor is also in the list are left out of the first pass. Chains are then
  // grouped from their true starts.
  std::unordered_set<std::uint32_t> continues_claimed;
  for (const auto& [from, to] : next_)
    if (claimed.contains(from) && claimed.contains(to)) continues_claimed.insert(to);
  std::unordered_set<std::uint32_t> grouped;
  std::vector<std::vector<ExfatRun>> groups;
  const auto group_from = [&](std::uint32_t first) {
    std::vector<ExfatRun> runs;
    for (std::uint32_t at = first; claimed.contains(at) && grouped.insert(at).second;) {
      AppendCluster(runs, at);
      const auto next = next_.find(at);
      if (next == next_.end()) break;
      at = next->second;
    }
    if (!runs.empty()) groups.push_back(std::move(runs));
  };
  for (const std::size_t i : clusters)
    if (!continues_claimed.contains(clusters_[i].cluster)) group_from(clusters_[i].cluster);
  // This second pass catches clusters reached only through cycles, where every member has a listed
  // predecessor. The grouped set stops any cluster from landing in two groups.
  for (const std::size_t i : clusters) group_from(clusters_[i].cluster);
  return groups;
}

}  // namespace pellora
