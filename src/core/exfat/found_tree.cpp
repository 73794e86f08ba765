// Building the folder trees of rebuilt exFAT volumes from found entry sets.
#include "exfat/found_tree.hpp"

#include <algorithm>
#include <deque>
#include <numeric>
#include <unordered_map>
#include <unordered_set>

#include "exfat/found_extents.hpp"
#include "exfat/lost_folder_scan.hpp"
#include "exfat/upcase_table.hpp"

namespace pellora {

namespace {

constexpr std::size_t kUnowned = SIZE_MAX;
// Tails tried against heads for entry sets that run from one cluster into another.
constexpr std::size_t kMaxJoinTries = 4096;
constexpr std::uint64_t kJoinBytes = 1024;

// What the found sets tell of one cluster of a volume's heap.
struct ClusterInfo {
  std::uint32_t cluster = 0;
  std::uint64_t first = 0;     // byte offset of its first set
  std::uint64_t last_end = 0;  // byte offset where its last set ends
  bool has_end = false;        // one of its sets is followed by an end-of-directory entry
  bool named = false;          // a folder entry names it as a first cluster
};

class TreeBuilder {
 public:
  TreeBuilder(const ExfatEvidence& evidence, ExfatFoundPartition& partition, std::vector<std::size_t>& owner,
              std::size_t index)
      : evidence_(evidence),
        partition_(partition),
        fs_(partition.fs),
        fat_(partition.fs.volume),
        owner_(owner),
        index_(index) {
    Survey();
    Link();
  }

  // The root directory and every folder it reaches, each read once.
  void BuildReached() {
    const ExfatVolume& v = fs_.volume;
    const std::uint32_t root = v.geometry.root_cluster;
    if (!v.InHeap(root) || fs_.root.runs.empty()) return;
    ExfatFoundFolder folder;
    folder.self = root;
    folder.root = true;
    // Without a FAT the root's chain is one cluster; its other clusters are those that continue it.
    folder.directory = partition_.how.origin == ExfatFoundOrigin::kInferred && !partition_.how.fat_located
                           ? Linked(root, kExfatMaxDirectoryBytes / v.ClusterBytes())
                           : fs_.root;
    visited_.insert(root);
    const std::size_t at = Add(folder);
    std::deque<std::size_t> queue;
    Read(at, List(folder.directory, folder.directory.clusters * v.ClusterBytes()), queue);
    while (!queue.empty()) {
      const std::size_t next = queue.front();
      queue.pop_front();
      const ExfatEntry& entry = *Folder(next).entry;
      Folder(next).directory = entry.extents;
      Read(next, List(entry.extents, entry.set.data_length), queue);
    }
  }

  // Takes the found sets no volume owns yet. First (`confirmed`) the clusters this volume's
  // geometry confirms: those a folder entry names that begin with a set, and those that hold a
  // folder entry naming such a cluster. Then the clusters it has begin a directory (the first set
  // among the first entries), that continue one, or that a folder entry names.
  void Claim(bool confirmed) {
    const ExfatVolume& v = fs_.volume;
    const auto& sets = evidence_.Finds().sets;
    const auto [from, to] = evidence_.SetsIn(HeapSector(v) * kSectorSize, v.end_sector * kSectorSize);
    std::size_t info = 0;
    std::vector<std::size_t> members;
    for (std::size_t i = from; i < to;) {
      const std::uint64_t cluster = ClusterOfSector(v, sets[i].Sector());
      std::size_t j = i;
      while (j < to && ClusterOfSector(v, sets[j].Sector()) == cluster) ++j;
      members.clear();
      for (; i < j; ++i)
        if (owner_[i] == kUnowned) members.push_back(i);
      if (cluster == 0 || members.empty()) continue;
      while (info < clusters_.size() && clusters_[info].cluster < cluster) ++info;
      if (info == clusters_.size() || clusters_[info].cluster != cluster) continue;
      const ClusterInfo& c = clusters_[info];
      const bool takes = confirmed ? (c.named && c.first == 0) || HoldsConfirmed(members)
                                   : c.named || c.first < kExfatMaxSetBytes || continued_.contains(c.cluster);
      if (!takes) continue;
      for (const std::size_t m : members) owner_[m] = index_;
      claimed_.push_back(info);
    }
  }

  // The lost folders: the clusters claimed, grouped into directories along their links, placed
  // under the entries that name them; the rest at the top as "DIR1", "DIR2" ...
  void BuildLost(std::uint64_t& lost_count) {
    std::sort(claimed_.begin(), claimed_.end());
    std::vector<LostExfatFolder> lost;
    for (std::vector<ExfatRun>& runs : GroupClaimed()) {
      LostExfatFolder folder;
      folder.first_cluster = runs.front().first;
      folder.clusters = std::move(runs);
      folder.listing = List(ExtentsOfRuns(folder.clusters), RunClusters(folder.clusters) * fs_.volume.ClusterBytes());
      lost.push_back(std::move(folder));
    }
    std::unordered_map<std::uint32_t, std::size_t> by_cluster;
    for (std::size_t i = 0; i < lost.size(); ++i) by_cluster.emplace(lost[i].first_cluster, i);
    // The entries that name them: in reached folders, and in the lost folders themselves.
    for (const ExfatFoundFolder& folder : partition_.folders) {
      if (!folder.entry || !folder.parent) continue;
      if (const auto hit = by_cluster.find(folder.self); hit != by_cluster.end())
        lost[hit->second].pointers.push_back(PointerOf(partition_.folders[*folder.parent].self, true, *folder.entry));
    }
    for (const LostExfatFolder& holder : lost)
      for (const ExfatEntry& e : holder.listing.entries) {
        if (!e.set.Directory() || e.set.first_cluster == holder.first_cluster) continue;
        if (const auto hit = by_cluster.find(e.set.first_cluster); hit != by_cluster.end())
          lost[hit->second].pointers.push_back(PointerOf(holder.first_cluster, false, e));
      }
    ChooseLostFolderParents(lost);
    PlaceLostExfatFolders(partition_, lost, lost_count);
  }

 private:
  ExfatFoundFolder& Folder(std::size_t at) { return partition_.folders[at]; }

  // One of the sets names a folder whose cluster begins with a set under this geometry.
  bool HoldsConfirmed(const std::vector<std::size_t>& members) const {
    const ExfatVolume& v = fs_.volume;
    for (const std::size_t m : members) {
      const ExfatEntrySet& set = evidence_.Finds().sets[m].set;
      if (set.Directory() && v.InHeap(set.first_cluster) && evidence_.SetBegins(v.ClusterSector(set.first_cluster)))
        return true;
    }
    return false;
  }

  std::size_t Add(ExfatFoundFolder folder) {
    partition_.folders.push_back(std::move(folder));
    return partition_.folders.size() - 1;
  }

  // What the found sets tell of each cluster of the heap that holds one, in cluster order.
  void Survey() {
    const ExfatVolume& v = fs_.volume;
    const auto& sets = evidence_.Finds().sets;
    const auto [from, to] = evidence_.SetsIn(HeapSector(v) * kSectorSize, v.end_sector * kSectorSize);
    std::unordered_set<std::uint32_t> named;
    for (std::size_t i = from; i < to; ++i)
      if (sets[i].set.Directory()) named.insert(sets[i].set.first_cluster);
    for (std::size_t i = from; i < to; ++i) {
      const std::uint64_t cluster = ClusterOfSector(v, sets[i].Sector());
      if (cluster == 0) continue;
      const std::uint64_t offset = sets[i].position - v.ClusterSector(cluster) * kSectorSize;
      if (clusters_.empty() || clusters_.back().cluster != cluster)
        clusters_.push_back({static_cast<std::uint32_t>(cluster), offset, 0, false,
                             named.contains(static_cast<std::uint32_t>(cluster))});
      ClusterInfo& c = clusters_.back();
      c.last_end = offset + sets[i].set.EntryCount() * kExfatEntrySize;
      c.has_end = c.has_end || sets[i].end_follows;
    }
  }

  // Which cluster continues which directory cluster: the next one, when its first set begins
  // where the sets of the one before end (the scan read them as one) and nothing names it as a
  // folder of its own; the one its FAT entry names; or, the FAT being gone, the one whose first
  // entries end a set that the other's last entries begin.
  void Link() {
    const ExfatVolume& v = fs_.volume;
    const std::uint64_t cluster_bytes = v.ClusterBytes();
    std::vector<std::size_t> heads, tails;
    for (std::size_t i = 0; i < clusters_.size(); ++i) {
      const ClusterInfo& c = clusters_[i];
      if (i > 0 && !clusters_[i - 1].has_end && clusters_[i - 1].cluster + 1u == c.cluster && !c.named &&
          clusters_[i - 1].last_end == cluster_bytes + c.first) {
        Join(clusters_[i - 1].cluster, c.cluster);
        continue;
      }
      if (c.first > 0 && c.first < kExfatMaxSetBytes && !c.named) heads.push_back(i);
    }
    for (std::size_t i = 0; i < clusters_.size(); ++i) {
      const ClusterInfo& c = clusters_[i];
      if (c.has_end || next_.contains(c.cluster)) continue;
      const auto link = fat_.Entry(c.cluster);
      if (link && v.InHeap(*link) && Info(*link) != nullptr && !continued_.contains(*link)) {
        Join(c.cluster, *link);
        continue;
      }
      if (c.last_end < cluster_bytes) tails.push_back(i);
    }
    std::size_t tries = 0;
    for (const std::size_t h : heads) {
      if (tries >= kMaxJoinTries) break;
      const ClusterInfo& head = clusters_[h];
      if (continued_.contains(head.cluster)) continue;
      const std::vector<std::byte> head_bytes = Bytes(head.cluster, false);
      for (const std::size_t t : tails) {
        const ClusterInfo& tail = clusters_[t];
        if (tries >= kMaxJoinTries || head_bytes.empty()) break;
        if (tail.cluster == head.cluster || next_.contains(tail.cluster)) continue;
        ++tries;
        if (!SplitSetJoins(Bytes(tail.cluster, true), head_bytes, head.first)) continue;
        Join(tail.cluster, head.cluster);
        break;
      }
    }
  }

  void Join(std::uint32_t from, std::uint32_t to) {
    next_[from] = to;
    continued_.insert(to);
  }

  const ClusterInfo* Info(std::uint32_t cluster) const {
    const auto found = std::lower_bound(clusters_.begin(), clusters_.end(), cluster,
                                        [](const ClusterInfo& c, std::uint32_t n) { return c.cluster < n; });
    return found != clusters_.end() && found->cluster == cluster ? &*found : nullptr;
  }

  // The last (or first) bytes of a cluster, as many as an entry set crossing its edge may need.
  std::vector<std::byte> Bytes(std::uint32_t cluster, bool last) const {
    const ExfatVolume& v = fs_.volume;
    const std::uint64_t bytes = std::min(kJoinBytes, v.ClusterBytes());
    std::vector<std::byte> out(bytes);
    const std::uint64_t sector =
        v.ClusterSector(cluster) - v.start_sector + (last ? (v.ClusterBytes() - bytes) / kSectorSize : 0);
    if (!v.ReadVolumeSectors(sector, out)) out.clear();
    return out;
  }

  // An entry set begins among the tail's last entries and ends where the head's first set begins.
  static bool SplitSetJoins(const std::vector<std::byte>& tail, const std::vector<std::byte>& head,
                            std::uint64_t head_first) {
    if (tail.empty() || head_first == 0 || head_first > head.size()) return false;
    std::vector<std::byte> joined(tail);
    joined.insert(joined.end(), head.begin(), head.end());
    ExfatEntrySet set;
    const std::size_t from = tail.size() > kExfatMaxSetBytes ? tail.size() - kExfatMaxSetBytes : 0;
    for (std::size_t at = from; at < tail.size(); at += kExfatEntrySize) {
      if (ParseEntrySet(joined, at, set) != EntrySetParse::kSet) continue;
      if (at + set.EntryCount() * kExfatEntrySize == tail.size() + head_first) return true;
    }
    return false;
  }

  // A directory from its first cluster along the links, as many clusters as it needs at most.
  ExfatExtents Linked(std::uint32_t first, std::uint64_t needed) const {
    ExfatExtents extents;
    extents.needed = needed;
    std::unordered_set<std::uint32_t> taken;
    for (std::uint32_t at = first; extents.clusters < needed && taken.insert(at).second;) {
      AppendCluster(extents.runs, at);
      ++extents.clusters;
      const auto next = next_.find(at);
      if (next == next_.end()) break;
      at = next->second;
    }
    extents.rule = extents.runs.size() > 1 ? ExtentRule::kFatChain : ExtentRule::kContiguous;
    return extents;
  }

  ExfatEntry MakeEntry(const ExfatEntrySet& set, std::uint64_t entry_sector) {
    ExfatEntry entry;
    entry.set = set;
    entry.extents = ResolveFoundExtents(fs_.volume, fat_, fs_.bitmap, set);
    // A folder whose chain is gone is read along the clusters that continue its first one.
    if (set.Directory() && !set.NoFatChain() && entry.extents.rule != ExtentRule::kFatChain &&
        fs_.volume.InHeap(set.first_cluster) && entry.extents.needed > 0)
      entry.extents = Linked(set.first_cluster, entry.extents.needed);
    entry.entry_sector = entry_sector;
    entry.name_hash_ok = ExfatNameHash(set.name_units, fs_.upcase) == set.name_hash;
    return entry;
  }

  // The directory held by the extents, `length` bytes of it: from the sets the scan found when it
  // saw its clusters whole in one run and the first of them begins it, else read from the medium
  // (a directory in several runs, one the scan could not read, a root that begins with its system
  // entries: what comes before its first set may end it).
  ExfatDirectoryListing List(const ExfatExtents& directory, std::uint64_t length) {
    ExfatDirectoryListing listing;
    const ExfatVolume& v = fs_.volume;
    const std::uint64_t cluster_bytes = v.ClusterBytes();
    if (directory.runs.empty() || cluster_bytes == 0) return listing;
    length = std::min({length, kExfatMaxDirectoryBytes, RunClusters(directory.runs) * cluster_bytes});
    Own(directory.runs);
    const ExfatRun& run = directory.runs.front();
    const std::uint64_t first = v.InHeap(run.first) ? v.ClusterSector(run.first) : 0;
    if (directory.runs.size() == 1 && first != 0 &&
        evidence_.Finds().Seen(first, first + (length + kSectorSize - 1) / kSectorSize)) {
      const auto [from, to] = evidence_.SetsIn(first * kSectorSize, first * kSectorSize + length);
      listing.end = DirectoryEnd::kEndOfData;
      if (from == to) return listing;
      if (evidence_.Finds().sets[from].position != first * kSectorSize) return FromMedium(directory, length);
      for (std::size_t i = from; i < to; ++i) {
        const FoundExfatSet& found = evidence_.Finds().sets[i];
        listing.entries.push_back(MakeEntry(found.set, found.Sector()));
        if (found.end_follows) {
          listing.end = DirectoryEnd::kEndMark;
          break;
        }
      }
      return listing;
    }
    return FromMedium(directory, length);
  }

  ExfatDirectoryListing FromMedium(const ExfatExtents& directory, std::uint64_t length) {
    ExfatDirectoryListing listing;
    DirectoryVisitor visit;
    visit.on_set = [&](const ExfatEntrySet& set, std::uint64_t sector) {
      listing.entries.push_back(MakeEntry(set, sector));
    };
    listing.end = ReadDirectoryEntries(fs_.volume, directory.runs, length, visit);
    return listing;
  }

  // The found sets in the runs belong to this volume's folders.
  void Own(const std::vector<ExfatRun>& runs) {
    const ExfatVolume& v = fs_.volume;
    for (const ExfatRun& run : runs) {
      if (!v.InHeap(run.first)) continue;
      const std::uint64_t first = v.ClusterSector(run.first) * kSectorSize;
      const auto [from, to] = evidence_.SetsIn(first, first + std::uint64_t{run.count} * v.ClusterBytes());
      for (std::size_t i = from; i < to; ++i)
        if (owner_[i] == kUnowned) owner_[i] = index_;
    }
  }

  // Lists a folder's files and folders; the folders reached for the first time are queued to be
  // read (a deleted one only while its first cluster is free).
  void Read(std::size_t at, ExfatDirectoryListing listing, std::deque<std::size_t>& queue) {
    for (const std::size_t child : AddExfatChildren(partition_, at, std::move(listing))) {
      const ExfatEntry& entry = *Folder(child).entry;
      if (entry.extents.runs.empty() || FirstClusterReused(fs_, entry) ||
          !visited_.insert(entry.set.first_cluster).second)
        continue;
      queue.push_back(child);
    }
  }

  // The claimed clusters as directories: each from a cluster no claimed cluster continues, along
  // the links; clusters left over (a loop of links) start their own.
  std::vector<std::vector<ExfatRun>> GroupClaimed() const {
    std::unordered_set<std::uint32_t> claimed;
    for (const std::size_t i : claimed_) claimed.insert(clusters_[i].cluster);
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
    for (const std::size_t i : claimed_)
      if (!continues_claimed.contains(clusters_[i].cluster)) group_from(clusters_[i].cluster);
    for (const std::size_t i : claimed_) group_from(clusters_[i].cluster);
    return groups;
  }

  const ExfatEvidence& evidence_;
  ExfatFoundPartition& partition_;
  const ExfatFileSystem& fs_;
  FatReader fat_;
  std::vector<std::size_t>& owner_;
  std::size_t index_;
  std::vector<ClusterInfo> clusters_;  // in cluster order
  std::unordered_map<std::uint32_t, std::uint32_t> next_;
  std::unordered_set<std::uint32_t> continued_;
  std::unordered_set<std::uint32_t> visited_;
  std::vector<std::size_t> claimed_;  // indexes into clusters_, in cluster order
};

// A bitmap that has the root directory's own cluster free belongs to something else (a volume
// formatted over this one with another geometry): nothing is known to be free then.
void DropForeignBitmap(ExfatFileSystem& fs) {
  const std::uint32_t root = fs.volume.geometry.root_cluster;
  if (fs.bitmap_read && fs.volume.InHeap(root) && fs.bitmap.Free(root)) {
    fs.bitmap = AllocationBitmap();
    fs.bitmap_read = false;
  }
}

}  // namespace

std::vector<ExfatFoundPartition> ArrangeExfatVolumes(const ExfatEvidence& evidence,
                                                     std::vector<ExfatFoundVolume> volumes, std::uint64_t& lost_count) {
  std::vector<ExfatFoundPartition> partitions;
  partitions.reserve(volumes.size());
  for (ExfatFoundVolume& volume : volumes) {
    ExfatFoundPartition partition;
    partition.fs = OpenExfatFileSystem(std::move(volume.volume));
    partition.how = volume.how;
    DropForeignBitmap(partition.fs);
    partitions.push_back(std::move(partition));
  }
  std::vector<std::size_t> owner(evidence.Finds().sets.size(), kUnowned);
  std::vector<TreeBuilder> builders;
  builders.reserve(partitions.size());
  for (std::size_t i = 0; i < partitions.size(); ++i) builders.emplace_back(evidence, partitions[i], owner, i);
  for (TreeBuilder& builder : builders) builder.BuildReached();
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
    for (const std::size_t i : order) builders[i].Claim(confirmed);
  for (TreeBuilder& builder : builders) builder.BuildLost(lost_count);
  return partitions;
}

}  // namespace pellora
