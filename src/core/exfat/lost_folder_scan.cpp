// Finding, grouping and placing lost exFAT directory clusters.
#include "exfat/lost_folder_scan.hpp"

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "common/byte_reader.hpp"
#include "storage/source.hpp"

namespace pellora {

namespace {

// Clusters up to this size are read in chunks of kScanChunkBytes: one read costs less than many.
constexpr std::uint64_t kSmallCluster = 16 * 1024;
constexpr std::uint64_t kScanChunkBytes = 256 * 1024;
constexpr std::uint64_t kProgressClusters = 4096;

// A directory cluster begins with a File entry (85, deleted 05) whose stream extension follows,
// or with a stream extension or file-name entry continuing a set from the cluster before.
bool MayBeginDirectoryCluster(std::span<const std::byte> first_sector) {
  const std::uint8_t type = Le8(first_sector, 0) & kExfatTypeMask;
  if (type == (kExfatFileEntry & kExfatTypeMask)) {
    const std::uint8_t secondary = Le8(first_sector, 1);
    return secondary >= 2 && secondary <= kExfatMaxSecondaryCount &&
           (Le8(first_sector, kExfatEntrySize) & kExfatTypeMask) == (kExfatStreamEntry & kExfatTypeMask);
  }
  return type == (kExfatStreamEntry & kExfatTypeMask) || type == (kExfatNameEntry & kExfatTypeMask);
}

struct FoundCluster {
  std::uint32_t cluster = 0;
  bool has_end = false;  // an end-of-directory entry follows its sets
};

// The whole sets of one cluster; true when there is one. Folders its sets name go to targets.
bool ParseCluster(std::span<const std::byte> bytes, bool& has_end, std::unordered_set<std::uint32_t>& targets) {
  bool any = false;
  ExfatEntrySet set;
  for (std::size_t at = 0; at + kExfatEntrySize <= bytes.size();) {
    if (Le8(bytes, at) == kExfatEndOfDirectory) {
      has_end = true;
      break;
    }
    if (ParseEntrySet(bytes, at, set) != EntrySetParse::kSet) {
      at += kExfatEntrySize;
      continue;
    }
    any = true;
    if (set.Directory()) targets.insert(set.first_cluster);
    at += set.EntryCount() * kExfatEntrySize;
  }
  return any;
}

class HeapScan {
 public:
  HeapScan(const ExfatFileSystem& fs, const ExfatClaims& claims, Source& device)
      : v_(fs.volume), claims_(claims), device_(device) {}

  // Tests the clusters of a chunk read from the device (the first sector alone for large ones).
  void Test(std::uint64_t first, std::span<const std::byte> bytes, std::uint64_t count, bool whole_clusters) {
    const std::uint64_t cluster_bytes = v_.ClusterBytes();
    for (std::uint64_t i = 0; i < count; ++i) {
      const std::uint64_t cluster = first + i;
      if (claims_.Claimed(cluster)) continue;
      const std::uint64_t at = whole_clusters ? i * cluster_bytes : 0;
      if (!MayBeginDirectoryCluster(bytes.subspan(at, kSectorSize))) continue;
      std::span<const std::byte> cluster_span;
      if (whole_clusters) {
        cluster_span = bytes.subspan(at, cluster_bytes);
      } else {
        whole_.resize(cluster_bytes);
        if (!Read(cluster, whole_)) continue;
        cluster_span = whole_;
      }
      FoundCluster found{static_cast<std::uint32_t>(cluster), false};
      if (ParseCluster(cluster_span, found.has_end, targets_)) found_.push_back(found);
    }
  }

  bool Read(std::uint64_t cluster, std::span<std::byte> out) {
    const ReadOutcome read = device_.ReadAt(v_.ClusterSector(cluster) * kSectorSize, out);
    return read.ok && read.bytes == out.size();
  }

  std::vector<FoundCluster>& Found() { return found_; }
  const std::unordered_set<std::uint32_t>& Targets() const { return targets_; }

 private:
  const ExfatVolume& v_;
  const ExfatClaims& claims_;
  Source& device_;
  std::vector<std::byte> whole_;
  std::vector<FoundCluster> found_;
  std::unordered_set<std::uint32_t> targets_;
};

struct Group {
  std::vector<ExfatRun> runs;
  std::uint32_t last = 0;
  bool has_end = false;
};

// Found clusters into folders, in cluster order.
std::vector<Group> GroupClusters(const ExfatVolume& v, const std::vector<FoundCluster>& found,
                                 const std::unordered_set<std::uint32_t>& targets, const ExfatClaims& claims) {
  std::vector<Group> groups;
  std::unordered_map<std::uint32_t, std::size_t> by_link;  // the cluster a group's FAT link names
  FatReader fat(v);
  for (const FoundCluster& f : found) {
    const bool named = targets.contains(f.cluster) || !claims.PointersTo(f.cluster).empty();
    std::optional<std::size_t> into;
    if (!named) {
      if (!groups.empty() && !groups.back().has_end && std::uint64_t{groups.back().last} + 1 == f.cluster) {
        into = groups.size() - 1;
      } else if (const auto link = by_link.find(f.cluster); link != by_link.end() && !groups[link->second].has_end) {
        into = link->second;
      }
    }
    if (!into) {
      groups.emplace_back();
      into = groups.size() - 1;
    }
    Group& g = groups[*into];
    AppendCluster(g.runs, f.cluster);
    g.last = f.cluster;
    g.has_end = f.has_end;
    if (f.has_end) continue;
    if (const auto next = fat.Entry(f.cluster); next && v.InHeap(*next) && *next != f.cluster + 1u)
      by_link[*next] = *into;
  }
  return groups;
}

int Rank(const ExfatFolderPointer& p) { return (p.holder_reached ? 0 : 2) + (p.deleted ? 1 : 0); }

}  // namespace

void ChooseLostFolderParents(std::vector<LostExfatFolder>& folders) {
  std::unordered_map<std::uint32_t, std::size_t> index;
  for (std::size_t i = 0; i < folders.size(); ++i) index.emplace(folders[i].first_cluster, i);
  for (LostExfatFolder& folder : folders) {
    for (const ExfatFolderPointer& p : folder.pointers)
      if (!folder.parent || Rank(p) < Rank(*folder.parent)) folder.parent = p;
  }
  const auto up = [&](std::size_t i) -> std::optional<std::size_t> {
    const auto& parent = folders[i].parent;
    if (!parent || parent->holder_reached) return std::nullopt;
    const auto found = index.find(parent->holder);
    return found == index.end() ? std::nullopt : std::optional<std::size_t>(found->second);
  };
  // 0: not seen; 1: on the path being followed; 2: known to end.
  std::vector<int> state(folders.size(), 0);
  for (std::size_t start = 0; start < folders.size(); ++start) {
    std::vector<std::size_t> path;
    std::optional<std::size_t> at = start;
    while (at && state[*at] == 0) {
      state[*at] = 1;
      path.push_back(*at);
      at = up(*at);
    }
    if (at && state[*at] == 1) {
      // A cycle from *at to the end of the path.
      const auto from = std::find(path.begin(), path.end(), *at);
      const auto lowest = *std::min_element(from, path.end(), [&](std::size_t a, std::size_t b) {
        return folders[a].first_cluster < folders[b].first_cluster;
      });
      folders[lowest].parent.reset();
    }
    for (const std::size_t i : path) state[i] = 2;
  }
}

std::vector<LostExfatFolder> ScanLostExfatFolders(const ExfatFileSystem& fs, const ExfatClaims& claims,
                                                  std::stop_token stop, const LostFolderProgress& progress) {
  const ExfatVolume& v = fs.volume;
  const std::uint64_t cluster_bytes = v.ClusterBytes();
  const std::uint64_t end = v.ClusterEnd();
  if (v.sectors == nullptr || cluster_bytes == 0 || end <= 2) return {};
  const std::unique_ptr<Source> device = v.sectors->OpenDevice(v.device_path);
  if (!device) return {};
  HeapScan scan(fs, claims, *device);
  const bool chunked = cluster_bytes <= kSmallCluster;
  const std::uint64_t per_read = chunked ? kScanChunkBytes / cluster_bytes : 1;
  std::vector<std::byte> buffer(chunked ? per_read * cluster_bytes : kSectorSize);
  std::uint64_t next_report = 2;
  for (std::uint64_t cluster = 2; cluster < end;) {
    if (stop.stop_requested() || v.Cancelled()) break;
    if (progress && cluster >= next_report) {
      progress(cluster, end);
      next_report = cluster + kProgressClusters;
    }
    if (claims.Claimed(cluster)) {
      ++cluster;
      continue;
    }
    const std::uint64_t count = std::min(per_read, end - cluster);
    const auto want = std::span(buffer).first(chunked ? count * cluster_bytes : kSectorSize);
    const ReadOutcome read = device->ReadAt(v.ClusterSector(cluster) * kSectorSize, want);
    if (read.ok) {
      const std::uint64_t whole = chunked ? read.bytes / cluster_bytes : (read.bytes == kSectorSize ? 1 : 0);
      scan.Test(cluster, want, whole, chunked);
    }
    cluster += count;
  }
  if (progress) progress(end, end);

  std::vector<LostExfatFolder> folders;
  for (Group& g : GroupClusters(v, scan.Found(), scan.Targets(), claims)) {
    LostExfatFolder folder;
    folder.first_cluster = g.runs.front().first;
    ExfatExtents extents;
    extents.runs = std::move(g.runs);
    extents.clusters = extents.needed = RunClusters(extents.runs);
    folder.listing = ListExfatDirectory(fs, extents, extents.clusters * cluster_bytes);
    folder.clusters = std::move(extents.runs);
    folder.pointers = claims.PointersTo(folder.first_cluster);
    folders.push_back(std::move(folder));
  }
  std::unordered_map<std::uint32_t, std::size_t> index;
  for (std::size_t i = 0; i < folders.size(); ++i) index.emplace(folders[i].first_cluster, i);
  for (const LostExfatFolder& holder : folders) {
    for (const ExfatEntry& e : holder.listing.entries) {
      if (!e.set.Directory() || e.set.first_cluster == holder.first_cluster) continue;
      const auto target = index.find(e.set.first_cluster);
      if (target == index.end()) continue;
      folders[target->second].pointers.push_back(
          {holder.first_cluster, false, e.set.name, e.set.deleted, e.set.modified});
    }
  }
  ChooseLostFolderParents(folders);
  return folders;
}

}  // namespace pellora
