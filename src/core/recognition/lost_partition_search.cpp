/*
 * Searches disks and logical volumes for boot sectors of lost FAT16, FAT32, NTFS and exFAT
 * partitions. TestBootSector turns one 512-byte sector into a BootSectorCandidate. StandardScan
 * probes cylinder starts and AdvancedScan reads every sector; both pass hits to Consider, which
 * either hands the first one to a silent callback or adds it through AddFound to the disk's
 * partition list and drive tree. IsBackupBootSector keeps backup copies of a listed boot sector
 * from becoming partitions of their own. SearchLogicalVolume scans a volume's sector range on its
 * own, filling rows with their computed file-system values.
 */
#include "recognition/lost_partition_search.hpp"

#include <algorithm>
#include <memory>
#include <vector>

#include "common/byte_reader.hpp"
#include "common/guard.hpp"
#include "common/progress.hpp"
#include "common/ui.hpp"
#include "recognition/compute_partition_params.hpp"
#include "recognition/exfat_boot_sector.hpp"
#include "recognition/file_system_name.hpp"
#include "storage/boot_signature.hpp"
#include "storage/drive_details.hpp"
#include "storage/drive_listing.hpp"
#include "storage/sector_access.hpp"
#include "storage/zeroed_reads.hpp"

namespace pellora {

namespace {

// Every sector of each 512-sector read is tested, so the step size changes only how much is read
// at once, not what is covered.
constexpr std::uint64_t kAdvancedStepSectors = 512;  // 256 KiB per read
constexpr std::uint64_t kVolumeStepSectors = 1024;   // 512 KiB per read
// The geometry StandardScan switches to when the disk reports a sectors-per-track other than 63.
constexpr std::uint32_t kStandardHeads = 255;
constexpr std::uint32_t kStandardSectorsPerTrack = 63;

// The caller keeps index below the number of sectors actually read into the buffer.
std::span<const std::byte> SectorOf(std::span<const std::byte> buffer, std::size_t index) {
  return buffer.subspan(index * kSectorSize, kSectorSize);
}

// A disk whose tree item is not valid gets -1.
int DiskNumberOf(const DriveListing& listing, const smpparam& disk) {
  return listing.tree.Valid(disk.item) ? listing.tree.Item(disk.item).disk_number : -1;
}

// Adds a candidate that is not listed yet; false when it is known or the list is full.
bool AddFound(DriveListing& listing, const smpparam& disk, const BootSectorCandidate& candidate) {
  const int disk_number = DiskNumberOf(listing, disk);
  DiskPartitionList& list = listing.PartitionsOf(disk_number);
  // An exact start and file-system match is a duplicate; after that, any backup copy of a listed
  // partition is refused too.
  if (list.Contains(candidate.start, candidate.file_system)) return false;
  for (const DiskPartition& listed : list.Entries())
    if (IsBackupBootSector(candidate, listed.file_system, listed.start)) return false;
  DiskPartition* partition = list.Add(std::string(candidate.file_system), candidate.start, candidate.end, true);
  // Add returns null when the list takes no more, and the candidate then counts as not added.
  if (partition == nullptr) return false;
  // Set when the boot sector counts more sectors than the disk has; a disk size of zero never sets
  // it.
  partition->cut_short = disk.total_sectors != 0 && candidate.end > disk.total_sectors;
  DriveTree& tree = listing.tree;
  // Without a valid disk item the partition is listed but gets no tree node.
  if (tree.Valid(disk.item)) {
    const int child = tree.Add(disk.item, DriveItemKind::kPartition, PartitionItemLabel(*partition));
    tree.Item(child).disk_number = disk_number;
    tree.Item(child).partition_index = partition->index;
    tree.Item(disk.item).expanded = true;
    partition->item = child;
  }
  return true;
}

enum class Step { kGoOn, kStop };

// One candidate of a disk scan: the silent form takes the first; otherwise it joins the list.
Step Consider(LostPartitionSearch& search, const smpparam& disk, std::span<const std::byte> sector,
              std::uint64_t sector_number, int& added) {
  const int disk_number = DiskNumberOf(search.listing, disk);
  // The cap is checked before the sector is tested, so a full list stops the scan in silent mode
  // as well.
  if (search.listing.PartitionsOf(disk_number).Count() >= kMaxSearchPartitions) return Step::kStop;
  const auto candidate = TestBootSector(sector, sector_number);
  if (!candidate) return Step::kGoOn;
  // The silent form stops at the first candidate and never adds it to the list.
  if (search.silent) {
    search.silent(*candidate);
    return Step::kStop;
  }
  // A candidate that is known or refused does not stop the scan; only added ones are counted.
  if (AddFound(search.listing, disk, *candidate)) ++added;
  return Step::kGoOn;
}

// The sector fields of the search window, when there is one.
void ShowSectorTotal(Ui* ui, std::uint64_t total) {
  if (ui != nullptr) ui->ShowSectorTotal(total, SectorTotalForm::kReading);
}

void ShowCurrentSector(Ui* ui, std::uint64_t sector) {
  if (ui != nullptr) ui->ShowCurrentSector(sector);
}

}  // namespace

bool PassesBootSignature(std::span<const std::byte> sector) { return HasBootSignature(sector); }

bool IsBackupBootSector(const BootSectorCandidate& candidate, std::string_view file_system, std::uint64_t start) {
  // Only a candidate of the same file system that starts after the listed one can be its backup.
  if (candidate.file_system != file_system || candidate.start <= start) return false;
  // Offsets count from the listed start: FAT32's copy sits 6 sectors in; for NTFS, a candidate at
  // 4096 ending at 6144 is the copy of one listed at 2048, since both gaps are 2048.
  if (file_system == "FAT32") return candidate.start - start == 6;
  // NTFS keeps its copy right after the sectors its boot sector counts.
  if (file_system == "NTFS") return candidate.start - start == candidate.end - candidate.start;
  // exFAT's backup region follows the main one: 12 sectors in.
  if (file_system == "exFAT") return candidate.start - start == 12;
  return false;
}

std::optional<BootSectorCandidate> TestBootSector(std::span<const std::byte> sector, std::uint64_t sector_number) {
  // Only sectors that carry the boot signature go on.
  if (!PassesBootSignature(sector)) return std::nullopt;
  BootSectorCandidate candidate;
  candidate.start = sector_number;
  std::uint64_t total = 0;
  // First: where exFAT keeps its FAT length, a FAT32 test could read "32" by chance.
  if (const auto exfat = ParseExfatBootSector(sector)) {
    candidate.file_system = "exFAT";
    // exFAT lengths are in volume sectors and Scale turns them into 512-byte ones, so 1,000,000
    // sectors of 4096 bytes become 8,000,000; the sum stops at UINT64_MAX rather than wrapping.
    const std::uint64_t length = exfat->volume_length * exfat->Scale();
    candidate.end = length > UINT64_MAX - sector_number ? UINT64_MAX : sector_number + length;
    return candidate;
  }
  // Each test compares the bytes at a fixed offset with the given text, trying FAT32 first, then
  // FAT16, then NTFS.
  if (BytesEqual(sector, 0x55, "32")) {
    candidate.file_system = "FAT32";
  } else if (BytesEqual(sector, 0x39, "16")) {
    candidate.file_system = "FAT16";
  } else if (BytesEqual(sector, 3, "NTFS")) {
    candidate.file_system = "NTFS";
    // The 64-bit NTFS sector count is cut to its low 32 bits.
    total = static_cast<std::uint32_t>(Le64(sector, 0x28));
  } else {
    return std::nullopt;
  }
  if (candidate.file_system != "NTFS") {
    total = Le32(sector, 0x20);
    // A small FAT volume keeps its size in the 16-bit field and leaves the 32-bit one zero.
    if (total == 0) total = Le16(sector, 0x13);
  }
  // A sector count of zero gives an end equal to the start.
  candidate.end = sector_number + total;
  return candidate;
}

int StandardScan(LostPartitionSearch& search, const smpparam& disk) {
  std::uint64_t cylinders = disk.cylinders;
  std::uint64_t heads = disk.tracks_per_cylinder;
  std::uint64_t per_track = disk.sectors_per_track;
  // Geometry with 63 sectors per track is kept as reported; otherwise, for example, 1000 cylinders
  // of 16 heads x 32 sectors become 16*32*1000/(255*63) = 31 cylinders.
  if (per_track != kStandardSectorsPerTrack) {
    // Probes sit on the cylinder starts of the 255 x 63 layout that partitioning tools used.
    cylinders = heads * per_track * cylinders / (std::uint64_t{kStandardHeads} * kStandardSectorsPerTrack);
    per_track = kStandardSectorsPerTrack;
    heads = kStandardHeads;
  }
  const std::unique_ptr<Source> device = search.sectors.OpenDevice(disk.device_path);
  // A device that cannot be opened gives zero found.
  if (!device) return 0;
  // The total and the progress here count cylinders, not sectors.
  ShowSectorTotal(search.ui, cylinders);
  ProgressBar progress(search.ui);
  progress.SetRange(0, cylinders, 1);
  int added = 0;
  SectorBytes sector{};
  for (std::uint64_t n = 0; n < cylinders; ++n) {
    if (search.stop.stop_requested()) break;
    ShowCurrentSector(search.ui, n);
    progress.Advance(0, cylinders, n, 1);
    // With 255 x 63, cylinder 2 first probes (2*255+1)*63 = 32193 and then falls back to 2*255*63
    // = 32130.
    std::uint64_t probe = (n * heads + 1) * per_track;  // head 1 of the cylinder
    ReadSectorsOrZeros(*device, probe, sector);
    if (!PassesBootSignature(sector)) {
      probe = n * heads * per_track;  // head 0
      ReadSectorsOrZeros(*device, probe, sector);
      if (!PassesBootSignature(sector)) continue;
    }
    // Consider tests the sector in full; kStop, from a full list or a silent hit, ends the scan.
    if (Consider(search, disk, sector, probe, added) == Step::kStop) break;
  }
  return added;
}

int AdvancedScan(LostPartitionSearch& search, const smpparam& disk) {
  const std::uint64_t total = disk.total_sectors;
  const std::unique_ptr<Source> device = search.sectors.OpenDevice(disk.device_path);
  if (!device) return 0;
  ShowSectorTotal(search.ui, total);
  ProgressBar progress(search.ui);
  progress.SetRange(0, total, kAdvancedStepSectors);
  int added = 0;
  std::vector<std::byte> buffer(kAdvancedStepSectors * kSectorSize);
  // The last read may reach past the disk's end; only the count of sectors read is tested.
  for (std::uint64_t step = 0; step < total; step += kAdvancedStepSectors) {
    if (search.stop.stop_requested()) break;
    ShowCurrentSector(search.ui, step);
    progress.Advance(0, total, step, kAdvancedStepSectors);
    const std::size_t read = ReadSectorsOrZeros(*device, step, buffer);
    for (std::size_t i = 0; i < read; ++i) {
      const auto sector = SectorOf(buffer, i);
      if (!PassesBootSignature(sector)) continue;
      // Returns at once, so kStop ends both loops.
      if (Consider(search, disk, sector, step + i, added) == Step::kStop) return added;
    }
  }
  return added;
}

int SearchDisk(LostPartitionSearch& search, const smpparam& disk, LostPartitionMode mode) {
  // Any mode other than kAdvanced runs the standard scan.
  const int added = mode == LostPartitionMode::kAdvanced ? AdvancedScan(search, disk) : StandardScan(search, disk);
  // The window selects the slot's partition when the search ends: one of the disk searched, not
  // the first partition of whichever disk was listed last.
  const DriveTree& tree = search.listing.tree;
  if (tree.Valid(disk.item))
    if (const auto partitions = tree.Children(disk.item); !partitions.empty())
      search.listing.first_partition_item = partitions.front();
  return added;
}

std::string ResultMessage(int found, std::string_view kind, std::string_view name, std::string_view detail) {
  // For example, 2 found on "Drive", "E:", "Data" gives "Found 2 more partitions in selected Drive
  // ( E: - Data )".
  const std::string tail = std::string(kind) + " ( " + std::string(name) + " - " + std::string(detail) + " )";
  if (found > 0) return "Found " + std::to_string(found) + " more partitions in selected " + tail;
  return "No more partitions found in selected " + tail;
}

std::string DiskResultMessage(int found, const DriveListing& listing, const smpparam& disk) {
  std::string media = "Removable Media";
  // The tree's media type replaces the default only when the disk item has info.
  if (listing.tree.Valid(disk.item) && listing.tree.Item(disk.item).info)
    media = listing.tree.Item(disk.item).info->media_type;
  return ResultMessage(found, "Disk", media, std::to_string(DiskNumberOf(listing, disk)));
}

bool ConfirmStopPartitionSearch(Ui& ui) { return ui.AskYesNo(kStopPartitionSearchQuestion, false); }

void SearchListedDisks(LostPartitionSearch& search, ErrorReporter& reporter) {
  reporter.Guarded("Search for more partition of listed disk...", "LD", "1F", [&] {
    DriveListing& listing = search.listing;
    DriveTree& tree = listing.tree;
    int found = 0;
    std::optional<smpparam> last;
    const std::vector<smpparam> disks = listing.disks;
    for (const smpparam& disk : disks) {
      if (!tree.Valid(disk.item)) continue;
      // Items are added below: keep values, not references into the tree.
      const int disk_number = tree.Item(disk.item).disk_number;
      // Only whole-disk items whose label contains "Removable Media" are searched, and only with
      // the standard scan.
      if (tree.Item(disk.item).label.find("Removable Media") == std::string::npos || !tree.IsWholeDisk(disk.item))
        continue;
      found += StandardScan(search, disk);
      // found adds up all disks searched, while the last one names the disk in the final message.
      last = disk;
      if (const auto children = tree.Children(disk.item); !children.empty()) {
        SelectDriveItem(listing, children.front());
        continue;
      }
      // Nothing on the disk: offer the whole of it as one partition.
      const std::string file_system = GuessFileSystemBySize(0, disk.total_sectors);
      DiskPartition* whole = listing.PartitionsOf(disk_number).Add(file_system, 0, disk.total_sectors);
      // When the list takes no more, the disk is skipped without a tree item.
      if (whole == nullptr) continue;
      const std::string label = file_system == "Unknown" ? "Unknown Partition" : PartitionItemLabel(1, file_system);
      const int child = tree.Add(disk.item, DriveItemKind::kPartition, label);
      tree.Item(child).disk_number = disk_number;
      tree.Item(child).partition_index = whole->index;
      whole->item = child;
      SelectDriveItem(listing, child);
    }
    // No message is shown when no disk matched.
    if (last && search.ui != nullptr) search.ui->ShowMessage(DiskResultMessage(found, listing, *last));
  });
}

bool SilentSearch(SectorAccess& sectors, DriveListing& listing, const smpparam& disk, PartitionParams& params,
                  FileSystemParams& working, std::stop_token stop) {
  bool found = false;
  // There is no window: the silent callback takes the first candidate, and Consider then stops the
  // scan.
  LostPartitionSearch search{.sectors = sectors,
                             .listing = listing,
                             .ui = nullptr,
                             .stop = std::move(stop),
                             .silent = [&](const BootSectorCandidate& candidate) {
                               params.FileSystemName = candidate.file_system;
                               params.StartSector = candidate.start;
                               params.EndSector = candidate.end;
                               // found becomes true for any candidate, whatever
                               // ComputePartitionParams returns; params keep the candidate's
                               // bounds.
                               ComputePartitionParams(sectors, disk.device_path, params, working);
                               found = true;
                             }};
  StandardScan(search, disk);
  return found;
}

int SearchLogicalVolume(SectorAccess& sectors, ErrorReporter& reporter, Ui& ui, const std::string& volume_path,
                        std::string_view volume_label, PartitionParams& params, FileSystemParams& working,
                        std::vector<RecognisedPartition>& found, std::stop_token stop) {
  int added = 0;
  reporter.Guarded("Calculate logical drive partition value...", "LSMP", "8A", [&] {
    const std::unique_ptr<Source> device = sectors.OpenDevice(volume_path);
    // A volume that cannot be opened adds nothing, but the result message below is still shown.
    if (!device) return;
    const std::uint64_t range_start = params.RangeStart;
    const std::uint64_t range_end = params.RangeEnd;
    ui.ShowSectorTotal(range_end, SectorTotalForm::kReading);
    ProgressBar progress(&ui);
    progress.SetRange(range_start, range_end, kVolumeStepSectors);
    std::vector<std::byte> buffer(kVolumeStepSectors * kSectorSize);
    // Capped as the disk search is: a volume whose every sector looks like a boot sector would
    // otherwise list each of them (and compare each with all before it).
    for (std::uint64_t at = range_start; at < range_end; at += kVolumeStepSectors) {
      if (stop.stop_requested() || found.size() >= static_cast<std::size_t>(kMaxSearchPartitions)) break;
      ui.ShowCurrentSector(at);
      progress.Advance(range_start, range_end, at, kVolumeStepSectors);
      // The last step asks only for the sectors up to range_end, and read is capped at that count.
      const std::uint64_t count = std::min(kVolumeStepSectors, range_end - at);
      const std::size_t read =
          std::min<std::size_t>(count, ReadSectorsOrZeros(*device, at, std::span(buffer).first(count * kSectorSize)));
      for (std::size_t i = 0; i < read; ++i) {
        if (found.size() >= static_cast<std::size_t>(kMaxSearchPartitions)) break;
        auto candidate = TestBootSector(SectorOf(buffer, i), at + i);
        if (!candidate || candidate->end <= candidate->start) continue;  // a boot sector of no size is no volume
        // In a range under 2^32 sectors, an NTFS end beyond the range is clipped to range_end;
        // other file systems keep their end.
        if (candidate->file_system == "NTFS" && range_end < (std::uint64_t{1} << 32))
          candidate->end = std::min(candidate->end, range_end);
        // A candidate matching a found row exactly, or being a backup copy of one, is skipped.
        const bool known = std::any_of(found.begin(), found.end(), [&](const RecognisedPartition& p) {
          return (p.start == candidate->start && p.end == candidate->end && p.file_system == candidate->file_system) ||
                 IsBackupBootSector(*candidate, p.file_system, p.start);
        });
        if (known) continue;
        RecognisedPartition row;
        row.file_system = candidate->file_system;
        row.start = candidate->start;
        row.end = candidate->end;
        row.total_sectors = candidate->end - candidate->start;
        // The size is in MiB of 512-byte sectors: 2,097,152 sectors give "1024 MB".
        row.size = std::to_string(row.total_sectors * kSectorSize >> 20) + " MB";
        // Rows are numbered from 1 in the order found, such as "Recognised1 - 1024 MB - NTFS".
        row.label = "Recognised" + std::to_string(found.size() + 1) + " - " + row.size + " - " + row.file_system;
        // params carry each row's bounds into ComputePartitionParams and are left holding the last
        // row's bounds.
        params.FileSystemName = row.file_system;
        params.StartSector = row.start;
        params.EndSector = row.end;
        // computed records whether the values could be worked out; working is copied into the row
        // either way.
        row.computed = ComputePartitionParams(sectors, volume_path, params, working);
        row.values = working;
        found.push_back(std::move(row));
        ++added;
      }
    }
  });
  // A path longer than four characters loses its first four for the message; a shorter one is
  // shown whole.
  const std::string root = volume_path.size() > 4 ? volume_path.substr(4) : volume_path;
  ui.ShowMessage(ResultMessage(added, "Drive", root, volume_label));
  return added;
}

}  // namespace pellora
