/*
 * Searches a sector range for lost FAT structures and turns them into partitions and a folder
 * tree. The raw scan collects candidate boot sectors and directory clusters. FindFatPartitions
 * then runs its stages in order, each under its own reporter.Guarded message: it assigns
 * directories to boot sectors, infers partitions, locates FATs that are still unknown, lists each
 * partition's root entries and hands everything to ArrangeDeepFat. When the scan found no
 * directory cluster, only the first boot sector is tried, and it counts only when its root lists
 * something. DeepSearchFat wraps whatever partitions came out as found volumes bound to the result
 * tables.
 */
#include "search/deep_fat_search.hpp"

#include <memory>

#include "common/guard.hpp"
#include "common/progress.hpp"
#include "common/ui.hpp"
#include "fat/directory_assignment.hpp"
#include "fat/directory_cluster.hpp"
#include "fat/directory_reader.hpp"
#include "fat/fat_location.hpp"
#include "fat/found_boot_sector.hpp"
#include "fat/lost_folder_scan.hpp"
#include "found/fat_volumes.hpp"
#include "search/deep_fat_arrangement.hpp"
#include "search/raw_scan.hpp"
#include "storage/sector_access.hpp"

namespace pellora {

namespace {

// What the scan collected, in sector order. medium_ended is true only when the device ended or
// went away before the range's end; a stop request leaves it false.
struct FatFinds {
  std::vector<FoundBootSector> boot_sectors;
  std::vector<FoundDirectory> directories;
  bool medium_ended = false;
};

void ScanForFatStructures(Source& device, const DeepSearchRequest& request, Ui& ui, ProgressBar& progress,
                          std::stop_token stop, FatFinds& finds) {
  // ScanSectors returns false only for a medium that ended early. A stop request ends its loop and
  // returns true, so negating it gives medium_ended and nothing else.
  finds.medium_ended = !ScanSectors(device, request.start_sector, request.end_sector, ui, progress, stop,
                                    [&](std::uint64_t sector, std::span<const std::byte> bytes) {
                                      // Most sectors are neither: one byte each tells, before any field is read.
                                      if (bytes[511] == std::byte{0xAA})
                                        if (auto boot = ReadFoundBootSector(bytes, sector))
                                          finds.boot_sectors.push_back(std::move(*boot));
                                      // The same sector is tested for both kinds, so one sector
                                      // can add to both lists. A directory cluster starts with its
                                      // "." entry.
                                      if (bytes[0] == std::byte{'.'})
                                        if (auto directory = ReadFoundDirectory(bytes, sector))
                                          finds.directories.push_back(std::move(*directory));
                                    });
}

// No directory cluster anywhere: the first boot sector may still hold a root directory with
// something in it. Returns the partition when its root gives at least two names, of folders or of
// files: the card of a camera that keeps its photos in the root has no folder at all.
std::optional<FoundPartition> CheckFirstBootSectorRoot(Source& device, const FoundBootSector& boot,
                                                       const PartitionVolume& volume_of, ProgressBar& progress) {
  FoundPartition partition;
  partition.boot = boot;
  partition.end_sector = boot.end_sector;
  // The FATs are located before volume_of builds the volume, so the volume's params include them.
  LocateFats(device, partition, &progress, {});
  const FatVolume volume = volume_of(partition);
  std::vector<RootEntry> entries;
  ListRootEntries(volume, entries);
  // Root entries count first. Only when there are fewer than two is the root walked for files,
  // with the walk ending once the count reaches two. Example: one folder in the root gives named =
  // 1; the first file makes it 2, the callback returns false and the partition is kept.
  std::size_t named = entries.size();
  if (named < 2)
    WalkDirectory(volume, 0, {.mode = EntryMode::kFiles, .skip_folders = true, .end_ends_folder = false},
                  [&](const DirectoryEntry&, std::uint64_t) { return ++named < 2; });
  if (named < 2) return std::nullopt;
  return partition;
}

// The partitions found in the range, with their folders arranged into the result tree.
std::vector<FoundPartition> FindFatPartitions(const DeepSearchRequest& request, SectorAccess& sectors, Ui& ui,
                                              ErrorReporter& reporter, std::stop_token stop, DeepSearchResult& result) {
  std::vector<FoundPartition> partitions;
  const std::unique_ptr<Source> device = sectors.OpenDevice(request.device_path);
  if (!device) return partitions;
  ProgressBar progress(&ui);
  // Builds a fresh FatVolume on every call from the partition as it stands then. This is why
  // partitions whose FATs were located later give the right params.
  const PartitionVolume volume_of = [&](const FoundPartition& partition) {
    FatVolume volume;
    volume.sectors = &sectors;
    volume.device_path = request.device_path;
    volume.params = partition.Params();
    volume.read_limit_bytes = request.read_limit_bytes;
    return volume;
  };

  FatFinds finds;
  reporter.Guarded("Searching for lost fat directories...", "R", "2B",
                   [&] { ScanForFatStructures(*device, request, ui, progress, stop, finds); });
  // These counts are taken before analysis, so they report what the raw scan saw even when no
  // partition results.
  result.boot_sectors_found = finds.boot_sectors.size();
  result.medium_ended = finds.medium_ended;
  result.directories_found = finds.directories.size();

  // From here on a stopped search goes on like a finished one, with what the scan found.
  reporter.Guarded("Analyzing file system...", "R", "2C", [&] {
    // Without directory clusters, only the first boot sector found is tried; any others are
    // ignored.
    if (finds.directories.empty()) {
      if (finds.boot_sectors.empty()) return;
      if (auto partition = CheckFirstBootSectorRoot(*device, finds.boot_sectors.front(), volume_of, progress))
        partitions.push_back(std::move(*partition));
      return;
    }
    ui.ShowText(UiText::kStatus, kPhase1Text);
    // Directories go to the boot sectors found first; InferPartitions runs on the same directories
    // afterwards.
    AssignToBootSectors(finds.boot_sectors, finds.directories, partitions, &progress);
    ui.ShowText(UiText::kStatus, kPhase2Text);
    InferPartitions(finds.directories, request.file_system, partitions, &progress);
    // A first_fat of 0 marks a partition whose FATs are not known yet; only those are located
    // here.
    for (FoundPartition& partition : partitions)
      if (partition.boot.first_fat == 0) LocateFats(*device, partition, &progress, {});
  });

  // Each root entry is tagged with its partition's cluster0_start so the arrangement can tell
  // whose root it is.
  std::vector<PartitionRootEntry> roots;
  for (const FoundPartition& partition : partitions) {
    std::vector<RootEntry> entries;
    reporter.Guarded("Searching lost fat directories...", "R", "2C",
                     [&] { ListRootEntries(volume_of(partition), entries); });
    for (RootEntry& entry : entries) roots.push_back({partition.boot.cluster0_start, std::move(entry)});
  }
  // With no partition there is nothing to arrange; roots is empty then too.
  if (partitions.empty()) return partitions;
  ArrangeDeepFat(finds.directories, std::move(roots), partitions, volume_of, result.results, ui, progress, reporter,
                 request.now);
  return partitions;
}

}  // namespace

void DeepSearchFat(const DeepSearchRequest& request, SectorAccess& sectors, Ui& ui, ErrorReporter& reporter,
                   std::stop_token stop, DeepSearchResult& result) {
  std::vector<FoundPartition> partitions = FindFatPartitions(request, sectors, ui, reporter, std::move(stop), result);
  // Volumes are made even from an empty list, so result.volumes is always set.
  auto volumes = FatFoundVolumes::OfDeepSearch(request.device_path, request.partition, std::move(partitions));
  volumes->Bind(result.results);
  result.volumes = std::move(volumes);
}

}  // namespace pellora
