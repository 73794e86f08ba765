#include "fat/lost_folder_scan.hpp"

#include <algorithm>
#include <memory>
#include <vector>

#include "common/byte_reader.hpp"
#include "common/progress.hpp"
#include "common/ui.hpp"
#include "fat/cluster_chain.hpp"
#include "fat/continuation_cluster.hpp"
#include "fat/continuation_joining.hpp"
#include "fat/directory_cluster.hpp"
#include "fat/directory_reader.hpp"
#include "model/date_time_format.hpp"
#include "storage/zeroed_reads.hpp"

namespace pellora {

namespace {

constexpr std::uint64_t kChunkSectors = 512;  // 256 KiB per read
// A medium whose every cluster looked like a directory would otherwise keep them all: past these,
// further continuation clusters are passed over, and files past the budget are not weighed.
constexpr std::size_t kMaxContinuationClusters = std::size_t{1} << 18;
constexpr std::size_t kMaxKnownFiles = std::size_t{1} << 22;

std::uint32_t EntryCluster(std::span<const std::byte> entry, bool fat32) {
  return fat32 ? (std::uint32_t{Le16(entry, 20)} << 16) | Le16(entry, 26) : Le16(entry, 26);
}

EntryBounds BoundsOf(const FatVolume& volume, std::uint64_t end_sector) {
  const FileSystemParams& p = volume.params;
  EntryBounds bounds;
  bounds.fat32 = volume.Fat32();
  const std::uint64_t clusters =
      end_sector > p.Cluster0Start ? (end_sector - p.Cluster0Start) / p.SectorsPerCluster : 0;
  bounds.max_cluster =
      static_cast<std::uint32_t>(std::min<std::uint64_t>(clusters, bounds.fat32 ? 0x0FFFFFF6 : 0xFFF6));
  bounds.max_size = clusters * p.SectorsPerCluster * kSectorSize;
  return bounds;
}

struct ScanState {
  ScanState(const FatVolume& scanned, RecoveredResults& filled, EntryBounds entry_bounds)
      : volume(scanned), results(filled), bounds(entry_bounds) {}

  const FatVolume& volume;
  RecoveredResults& results;
  EntryBounds bounds;
  std::uint64_t found = 0;
  // Directory clusters met on the way: the first clusters of folders, and the clusters that look
  // like later clusters of a directory.
  std::vector<DirectoryClusterFacts> folder_starts;
  std::vector<DirectoryClusterFacts> continuations;
  std::size_t files_kept = 0;

  // cluster_bytes: the whole cluster, or only its first sector when the rest was not read.
  void TestCluster(std::span<const std::byte> cluster_bytes, std::uint64_t cluster, std::uint64_t sector) {
    const bool whole = cluster_bytes.size() >= std::uint64_t{volume.params.SectorsPerCluster} * kSectorSize;
    const std::span<const std::byte> sector_bytes = cluster_bytes.first(kSectorSize);
    if (!IsDirectoryClusterStart(sector_bytes)) {
      if (whole && continuations.size() < kMaxContinuationClusters && cluster <= UINT32_MAX) {
        if (auto facts = ReadContinuationCluster(cluster_bytes, static_cast<std::uint32_t>(cluster), bounds))
          Keep(continuations, std::move(*facts));
      }
      return;
    }
    ++found;
    const bool fat32 = volume.Fat32();
    const std::uint32_t self = EntryCluster(sector_bytes, fat32);
    const std::uint32_t parent = EntryCluster(sector_bytes.subspan(32), fat32);
    if (self != cluster) return;  // a copy of a directory kept elsewhere, or stale data
    if (whole) Keep(folder_starts, ReadFolderClusterFacts(cluster_bytes, self, bounds));

    std::string name;
    bool deleted = false;
    auto& roots = results.root_entries;
    const auto named = std::find_if(roots.rbegin(), roots.rend(), [&](const RootEntry& e) { return e.self == self; });
    if (named != roots.rend()) {
      name = named->name;
      deleted = named->deleted;
      roots.erase(std::next(named).base());
    } else {
      name = results.NextUnnamedFolderName();
    }
    const std::uint16_t date = Le16(sector_bytes, 24);
    const std::uint16_t time = Le16(sector_bytes, 22);
    if (parent == 0) {
      results.AddFolderNode(results.RootItem(), name, self, date, time, 0, deleted, 0);
      return;
    }
    RecoveredEntry row;
    row.name = std::move(name);
    row.sector = sector;
    row.self = self;
    row.parent = parent;
    row.date = date;
    row.time = time;
    row.size = Le32(sector_bytes, 28);
    row.attr = Le8(sector_bytes, 11);
    if (!fat32) row.sys_id = "0";
    results.directory.Add(std::move(row));
  }

  void Keep(std::vector<DirectoryClusterFacts>& kept, DirectoryClusterFacts facts) {
    if (files_kept + facts.files.size() > kMaxKnownFiles) facts.files.clear();
    files_kept += facts.files.size();
    kept.push_back(std::move(facts));
  }

  // The clusters that continue deleted folders: joined to their folders, or kept as lost folders
  // of their own ("DIRn", under the miscellaneous folder) so that their files are still offered.
  // Clusters the FAT holds in use (a live chain, file data) continue no deleted folder, and a
  // folder whose chain is live is read by its chain alone.
  void JoinContinuations() {
    if (continuations.empty()) return;
    FatEntryReader fat(volume);
    const std::uint32_t mask = volume.Fat32() ? 0x0FFFFFFF : 0xFFFF;
    const auto is_free = [&](const DirectoryClusterFacts& facts) {
      const std::optional<std::uint32_t> entry = fat.Entry(facts.cluster);
      return !entry || (*entry & mask) == 0;  // a FAT that cannot be read holds nothing against it
    };
    std::vector<std::uint32_t> known_files;
    known_files.reserve(files_kept);
    std::vector<DirectoryClusterFacts> free_starts;
    std::vector<DirectoryClusterFacts> free_continuations;
    // Each list is in disk order: the FAT is read front to back, each sector once per list.
    for (DirectoryClusterFacts& facts : folder_starts) {
      known_files.insert(known_files.end(), facts.files.begin(), facts.files.end());
      if (is_free(facts)) free_starts.push_back(std::move(facts));
    }
    for (DirectoryClusterFacts& facts : continuations) {
      known_files.insert(known_files.end(), facts.files.begin(), facts.files.end());
      if (is_free(facts)) free_continuations.push_back(std::move(facts));
    }
    std::sort(known_files.begin(), known_files.end());
    const ContinuationJoin join = pellora::JoinContinuations(free_starts, free_continuations, known_files);
    const FileSystemParams& p = volume.params;
    for (const auto& [self, clusters] : join.continued) results.continuations.Set(p.Cluster0Start, self, clusters);
    for (const std::vector<std::uint32_t>& lost : join.lost) {
      const auto facts =
          std::lower_bound(free_continuations.begin(), free_continuations.end(), lost.front(),
                           [](const DirectoryClusterFacts& f, std::uint32_t c) { return f.cluster < c; });
      RecoveredEntry row;
      row.name = results.NextUnnamedFolderName();
      row.sector = p.ClusterStart(lost.front());
      row.self = lost.front();
      row.parent = kMiscellaneousSelf;
      row.date = facts->first_date;
      row.time = facts->first_time;
      row.deleted = facts->first_short_deleted;
      if (!volume.Fat32()) row.sys_id = "0";
      results.directory.Add(std::move(row));
      if (lost.size() > 1) results.continuations.Set(p.Cluster0Start, lost.front(), {lost.begin() + 1, lost.end()});
    }
  }
};

}  // namespace

void ListRootEntries(const FatVolume& volume, std::vector<RootEntry>& root_entries) {
  const DirectoryWalk walk{.mode = EntryMode::kFolders, .end_ends_folder = false};
  WalkDirectory(volume, 0, walk, [&](const DirectoryEntry& entry, std::uint64_t sector) {
    root_entries.push_back({entry.first_cluster, entry.name, entry.date, entry.time, sector, entry.deleted});
    return true;
  });
}

bool ScanLostFatFolders(const FatVolume& volume, std::uint64_t end_sector, RecoveredResults& results, Ui& ui,
                        ProgressBar& progress, std::time_t now) {
  const FileSystemParams& p = volume.params;
  ui.ShowSectorTotal(end_sector, SectorTotalForm::kScannedOfTotal);
  results.directory.Add(MiscellaneousEntry(FatStyleTimeWord(now)));
  if (p.SectorsPerCluster == 0) return false;
  const std::uint64_t first_data = p.ClusterStart(2);
  progress.SetRange(first_data, end_sector, kChunkSectors);

  const std::unique_ptr<Source> device = volume.sectors->OpenDevice(volume.device_path);
  if (!device) return false;
  bool medium_ended = false;
  std::vector<std::byte> chunk(kChunkSectors * kSectorSize);
  bool root_listed = false;
  ScanState state(volume, results, BoundsOf(volume, end_sector));
  std::uint64_t cluster = 2;
  for (std::uint64_t start = first_data; start < end_sector && !volume.Cancelled(); start += kChunkSectors) {
    ui.ShowCurrentSector(start);
    progress.Advance(first_data, end_sector, start, kChunkSectors);
    const std::uint64_t wanted = std::min(kChunkSectors, end_sector - start);
    const ChunkRead read =
        ReadChunkPastBadSectors(*device, start, std::span(chunk).first(wanted * kSectorSize), volume.cancel);
    const std::uint64_t sectors_read = read.sectors;
    // The clusters whose first sector lies in this chunk; unreadable sectors are zeros, which hold
    // no folder.
    const std::uint64_t chunk_end = start + wanted;
    if (sectors_read > 0 && !root_listed) {
      root_listed = true;
      ui.ShowText(UiText::kStatus, "Searching Lost Directories. Please wait...");
      ListRootEntries(volume, results.root_entries);
      ui.ShowSectorTotal(end_sector, SectorTotalForm::kScannedOfTotal);
    }
    for (; p.ClusterStart(cluster) < chunk_end; ++cluster) {
      const std::uint64_t at = p.ClusterStart(cluster) - start;
      if (at >= sectors_read) continue;
      const std::uint64_t in_chunk = std::min<std::uint64_t>(p.SectorsPerCluster, sectors_read - at);
      state.TestCluster(std::span<const std::byte>(chunk).subspan(at * kSectorSize, in_chunk * kSectorSize), cluster,
                        p.ClusterStart(cluster));
    }
    if (sectors_read < wanted) {
      ui.ShowMessage(MediumEndedText(start + sectors_read, end_sector));
      medium_ended = true;
      break;
    }
  }
  // A whole scan has read up to the end: the count says so rather than where the last chunk began.
  if (!medium_ended && !volume.Cancelled()) ui.ShowCurrentSector(end_sector);
  state.JoinContinuations();
  return medium_ended;
}

}  // namespace pellora
