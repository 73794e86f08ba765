// Grouping, listing, naming and placing the lost folders of an exFAT volume.
#include "exfat/lost_folder_assembly.hpp"

#include <algorithm>
#include <deque>
#include <unordered_map>

namespace pellora {

namespace {

// Lower ranks win: a live entry in a reached folder ranks 0, a deleted one there 1, a live entry
// in a lost folder 2, a deleted one there 3.
int Rank(const ExfatFolderPointer& p) { return (p.holder_reached ? 0 : 2) + (p.deleted ? 1 : 0); }

// One of the sets names a folder whose cluster begins with a set under the volume's geometry.
bool HoldsConfirmed(const ExfatEvidence& evidence, const ExfatVolume& v, const std::vector<std::size_t>& members) {
  for (const std::size_t m : members) {
    const ExfatEntrySet& set = evidence.Finds().sets[m].set;
    // A member set confirms only when it is a directory, its first cluster lies in the heap, and a
    // found set begins at that cluster's first sector.
    if (set.Directory() && v.InHeap(set.first_cluster) && evidence.SetBegins(v.ClusterSector(set.first_cluster)))
      return true;
  }
  return false;
}

}  // namespace

void ChooseLostFolderParents(std::vector<LostExfatFolder>& folders) {
  std::unordered_map<std::uint32_t, std::size_t> index;
  // emplace keeps the first folder when two share a first cluster, so later ones are never reached
  // through up().
  for (std::size_t i = 0; i < folders.size(); ++i) index.emplace(folders[i].first_cluster, i);
  for (LostExfatFolder& folder : folders) {
    // The strict comparison keeps the earliest pointer among those of equal rank.
    for (const ExfatFolderPointer& p : folder.pointers)
      if (!folder.parent || Rank(p) < Rank(*folder.parent)) folder.parent = p;
  }
  // Steps from a folder to the lost folder holding its chosen pointer; a pointer held by a reached
  // folder, or by a cluster that is no lost folder, ends the chain.
  const auto up = [&](std::size_t i) -> std::optional<std::size_t> {
    const auto& parent = folders[i].parent;
    if (!parent || parent->holder_reached) return std::nullopt;
    const auto found = index.find(parent->holder);
    return found == index.end() ? std::nullopt : std::optional<std::size_t>(found->second);
  };
  // 0: not seen; 1: on the path being followed; 2: known to end.
  std::vector<int> state(folders.size(), 0);
  // Each folder enters some path at most once, since state never returns to 0, so all starts
  // together take linear time.
  for (std::size_t start = 0; start < folders.size(); ++start) {
    std::vector<std::size_t> path;
    std::optional<std::size_t> at = start;
    while (at && state[*at] == 0) {
      state[*at] = 1;
      path.push_back(*at);
      at = up(*at);
    }
    // State 1 means the chain came back onto the path now being followed; state 2 means it joined
    // a chain already known to end, so nothing is cleared.
    if (at && state[*at] == 1) {
      // A cycle from *at to the end of the path.
      const auto from = std::find(path.begin(), path.end(), *at);
      // For a cycle 7 → 12 → 9 → 7 (by first cluster), the folder at cluster 7 loses its parent,
      // so following parents from any member of the cycle now stops there.
      const auto lowest = *std::min_element(from, path.end(), [&](std::size_t a, std::size_t b) {
        return folders[a].first_cluster < folders[b].first_cluster;
      });
      folders[lowest].parent.reset();
    }
    // The whole path is marked, cycle members included, once its cycle has been broken.
    for (const std::size_t i : path) state[i] = 2;
  }
}

void PlaceLostExfatFolders(ExfatFoundPartition& partition, std::vector<LostExfatFolder>& lost, std::uint64_t& unnamed) {
  std::vector<ExfatFoundFolder>& folders = partition.folders;
  std::unordered_map<std::uint32_t, std::size_t> by_cluster;
  for (std::size_t i = 0; i < lost.size(); ++i) by_cluster.emplace(lost[i].first_cluster, i);
  std::vector<char> placed(lost.size(), 0);
  std::deque<std::pair<std::size_t, std::size_t>> queue;  // (folder, lost folder read into it)
  // Reading moves the listing out, so each lost folder must be read only once; the placed flags
  // keep to that.
  const auto read = [&](std::size_t at, std::size_t which) {
    folders[at].directory = ExtentsOfRuns(lost[which].clusters);
    for (const std::size_t child : AddExfatChildren(partition, at, std::move(lost[which].listing))) {
      const auto hit = by_cluster.find(folders[child].self);
      if (hit == by_cluster.end() || placed[hit->second] != 0 || !lost[hit->second].parent) continue;
      // A child takes a lost folder only when that folder's chosen parent is this very entry of
      // this lost folder, so a folder named twice goes under the one pointer chosen for it.
      if (*lost[hit->second].parent != PointerOf(lost[which].first_cluster, false, *folders[child].entry)) continue;
      placed[hit->second] = 1;
      queue.emplace_back(child, hit->second);
    }
  };
  const auto top = [&](std::size_t which) {
    ExfatFoundFolder folder;
    // The counter is incremented first: with `unnamed` at 0, the first top folder is "DIR1".
    folder.name = "DIR" + std::to_string(++unnamed);
    folder.self = lost[which].first_cluster;
    folder.lost = true;
    placed[which] = 1;
    folders.push_back(std::move(folder));
    queue.emplace_back(folders.size() - 1, which);
  };
  // A lost folder a reached folder names (listed there but not read: its first cluster was in
  // use, or it was read elsewhere) is read into that folder's entry.
  std::unordered_multimap<std::uint32_t, std::size_t> unread;  // reached folders not read, by first cluster
  for (std::size_t at = 0; at < folders.size(); ++at) {
    const ExfatFoundFolder& f = folders[at];
    // A reached folder whose entry was listed but whose directory was never read.
    if (!f.lost && f.entry && f.parent && f.directory.runs.empty()) unread.emplace(f.self, at);
  }
  for (std::size_t i = 0; i < lost.size(); ++i) {
    if (!lost[i].parent || !lost[i].parent->holder_reached) continue;
    const auto [from, to] = unread.equal_range(lost[i].first_cluster);
    for (auto it = from; it != to; ++it) {
      const std::size_t at = it->second;
      const ExfatFoundFolder& f = folders[at];
      // A reached folder fits only when its own entry, seen as a pointer from its parent, is the
      // pointer chosen for the lost folder; break gives each lost folder one such folder.
      if (f.lost || PointerOf(folders[*f.parent].self, true, *f.entry) != *lost[i].parent) continue;
      folders[at].lost = true;
      placed[i] = 1;
      queue.emplace_back(at, i);
      break;
    }
  }
  // Each round drains the queue so a folder's descendants are placed before the next top folder is
  // made.
  for (std::size_t next = 0;;) {
    while (!queue.empty()) {
      const auto [at, which] = queue.front();
      queue.pop_front();
      read(at, which);
    }
    // Folders nothing placed: those nothing names first, then those whose holders were never read.
    while (next < lost.size() && (placed[next] != 0 || lost[next].parent)) ++next;
    if (next < lost.size()) {
      top(next);
      continue;
    }
    // Any still unplaced now have a parent that was never read; they go to the top one at a time,
    // the lowest index first, so a later one may still be placed under an earlier one.
    const auto unplaced = std::find(placed.begin(), placed.end(), 0);
    if (unplaced == placed.end()) break;
    top(static_cast<std::size_t>(unplaced - placed.begin()));
  }
}

void ClaimLostClusters(const ExfatEvidence& evidence, const ExfatVolume& v, const ExfatClusterLinks& links,
                       bool confirmed, std::vector<std::size_t>& owner, std::size_t index,
                       std::vector<std::size_t>& taken) {
  const auto& sets = evidence.Finds().sets;
  const std::vector<ExfatClusterInfo>& clusters = links.Clusters();
  // Only sets from the heap's first byte to the volume's end are considered.
  const auto [from, to] = evidence.SetsIn(HeapSector(v) * kSectorSize, v.end_sector * kSectorSize);
  std::size_t info = 0;
  std::vector<std::size_t> members;
  for (std::size_t i = from; i < to;) {
    const std::uint64_t cluster = ClusterOfSector(v, sets[i].Sector());
    std::size_t j = i;
    while (j < to && ClusterOfSector(v, sets[j].Sector()) == cluster) ++j;
    members.clear();
    // This leaves i at j; sets that are already owned are left out of the group.
    for (; i < j; ++i)
      if (owner[i] == kUnownedSet) members.push_back(i);
    // A group whose cluster is 0, or whose sets are all owned, is skipped.
    if (cluster == 0 || members.empty()) continue;
    while (info < clusters.size() && clusters[info].cluster < cluster) ++info;
    if (info == clusters.size() || clusters[info].cluster != cluster) continue;
    const ExfatClusterInfo& c = clusters[info];
    // The confirmed pass needs a named cluster with a set at its very start, or a member naming a
    // confirmed directory; the other pass takes any named cluster, any whose first set lies within
    // kExfatMaxSetBytes, or any that continues another.
    const bool takes = confirmed ? (c.named && c.first == 0) || HoldsConfirmed(evidence, v, members)
                                 : c.named || c.first < kExfatMaxSetBytes || links.Continued(c.cluster);
    if (!takes) continue;
    // Once owned, the sets are skipped by later calls: a cluster the confirmed pass took has no
    // unowned sets left, so the unconfirmed pass skips it.
    for (const std::size_t m : members) owner[m] = index;
    taken.push_back(info);
  }
}

void AssembleLostFolders(ExfatFoundPartition& partition, const ExfatClusterLinks& links, ExfatFoundLister& lister,
                         std::vector<std::size_t> taken, std::uint64_t& unnamed) {
  // Indexes may come from several passes out of order.
  std::sort(taken.begin(), taken.end());
  const std::uint64_t cluster_bytes = partition.fs.volume.ClusterBytes();
  std::vector<LostExfatFolder> lost;
  for (std::vector<ExfatRun>& runs : links.Group(taken)) {
    LostExfatFolder folder;
    folder.first_cluster = runs.front().first;
    folder.clusters = std::move(runs);
    // The listing covers whole clusters: runs of 3 clusters of 4096 bytes give 12288 bytes.
    folder.listing = lister.List(ExtentsOfRuns(folder.clusters), RunClusters(folder.clusters) * cluster_bytes);
    lost.push_back(std::move(folder));
  }
  std::unordered_map<std::uint32_t, std::size_t> by_cluster;
  for (std::size_t i = 0; i < lost.size(); ++i) by_cluster.emplace(lost[i].first_cluster, i);
  // The entries that name them: in the folders already placed, and in the lost folders themselves.
  for (const ExfatFoundFolder& folder : partition.folders) {
    // A placed folder needs both its entry and its parent to yield a pointer from a reached
    // holder.
    if (!folder.entry || !folder.parent) continue;
    if (const auto hit = by_cluster.find(folder.self); hit != by_cluster.end())
      lost[hit->second].pointers.push_back(PointerOf(partition.folders[*folder.parent].self, true, *folder.entry));
  }
  for (const LostExfatFolder& holder : lost)
    for (const ExfatEntry& e : holder.listing.entries) {
      // An entry naming its own holder's cluster is skipped, so no folder points at itself.
      if (!e.set.Directory() || e.set.first_cluster == holder.first_cluster) continue;
      if (const auto hit = by_cluster.find(e.set.first_cluster); hit != by_cluster.end())
        lost[hit->second].pointers.push_back(PointerOf(holder.first_cluster, false, e));
    }
  // Parents must be chosen, and cycles broken, before placing, which follows them.
  ChooseLostFolderParents(lost);
  PlaceLostExfatFolders(partition, lost, unnamed);
}

}  // namespace pellora
