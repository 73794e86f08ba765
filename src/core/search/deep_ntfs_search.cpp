/*
 * Searches a sector range for NTFS FILE and INDX records and builds rows and folder nodes from
 * them. During the scan, NtfsDeepScan places named FILE records at once. It keeps base records
 * that carry an attribute list but no name, records extension records that hold a name, and only
 * registers index records by sector, owner and VCN. After the scan, DeepSearchNtfs names records
 * from extension records, builds the volumes from where the FILE records say the $MFT lies,
 * rereads each registered index record to turn its entries into rows, and arranges the tables when
 * anything was found. File system values come from the range's boot sector or fall back to 8
 * sectors per cluster.
 */
#include "search/deep_ntfs_search.hpp"

#include <array>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/byte_reader.hpp"
#include "common/guard.hpp"
#include "common/progress.hpp"
#include "common/text.hpp"
#include "common/ui.hpp"
#include "found/ntfs_volumes.hpp"
#include "model/date_time_format.hpp"
#include "ntfs/attribute_walk.hpp"
#include "ntfs/file_name.hpp"
#include "ntfs/file_record.hpp"
#include "ntfs/fixups.hpp"
#include "ntfs/index_entries.hpp"
#include "ntfs/mft_fragments.hpp"
#include "recognition/compute_partition_params.hpp"
#include "search/raw_scan.hpp"
#include "search/store_and_arrange.hpp"
#include "storage/sector_access.hpp"

namespace pellora {

namespace {

// An index record owner of this value is refused in AddIndex.
constexpr std::uint32_t kNoOwner = 0xFFFFFFFF;
// Used only when no usable boot sector gives the cluster size.
constexpr std::uint32_t kDefaultSectorsPerCluster = 8;

// An index record found by the scan, to be turned into rows once the scan is done.
struct IndexRecordRow {
  std::uint64_t sector = 0;
  std::uint32_t owner = 0;  // "mftReference": the folder the record belongs to
  std::uint64_t vcn = 0;
};

// Compares the first magic.size() bytes only. The scan's spans are whole sectors, so four bytes
// are always there.
bool HasMagic(std::span<const std::byte> b, std::string_view magic) {
  for (std::size_t i = 0; i < magic.size(); ++i)
    if (Le8(b, i) != static_cast<std::uint8_t>(magic[i])) return false;
  return true;
}

// Names taken from index entries keep every character of their language; only what no file
// system allows in a name refuses them (control characters and " \ / ? * < > | :).
bool IsUsableName(std::string_view name) {
  // Each code point is checked, so non-ASCII letters pass. Example: "año" is kept; "a:b" is
  // refused for ':', and a tab (9) is refused as a control character.
  for (char32_t point : Utf8CodePoints(name))
    if ((point >= 1 && point <= 31) ||
        (point < 128 && std::string_view("\"\\/?*<>|:").find(static_cast<char>(point)) != std::string_view::npos))
      return false;
  return true;
}

// Stops at the first attribute list found.
bool HasAttributeList(const FileRecord& record) {
  AttributeWalk walk(record);
  while (const auto attribute = walk.Next())
    if (attribute->type == kAttributeList) return true;
  return false;
}

// A failed or short read gives an empty buffer, which callers test instead of the outcome.
std::vector<std::byte> ReadSectorsAt(Source& device, std::uint64_t sector, std::size_t bytes) {
  std::vector<std::byte> buffer(bytes);
  const ReadOutcome read = device.ReadAt(sector * kSectorSize, buffer);
  if (!read.ok || read.bytes < bytes) buffer.clear();
  return buffer;
}

class NtfsDeepScan {
 public:
  NtfsDeepScan(const DeepSearchRequest& request, Source& device, RecoveredResults& results, ErrorReporter& reporter)
      : request_(request), device_(device), results_(results), reporter_(reporter) {}

  // A FILE sector is accepted only when the 16-bit value at offset 28 equals kFileRecordBytes.
  // AddMft then rereads the whole record, because the visitor holds only one sector.
  void Visit(std::uint64_t sector, std::span<const std::byte> bytes) {
    if (HasMagic(bytes, "FILE")) {
      if (Le16(bytes, 28) == kFileRecordBytes) reporter_.Guarded("Add mft...", "R", "3E", [&] { AddMft(sector); });
    } else if (HasMagic(bytes, "INDX")) {
      reporter_.Guarded("Add index...", "R", "3D", [&] { AddIndex(sector, bytes); });
    }
  }

  // "Assigning MFT numbers...": the entries of every registered index record become rows.
  void AssignMftNumbers() {
    // Runs after the scan, so the PlacedItem checks in AddIndexEntries see every folder placed
    // from FILE records.
    for (const IndexRecordRow& record : index_records_)
      reporter_.Guarded("Assigning MFT numbers...", "R", "3C", [&] { AddIndexEntries(record); });
  }

  // Counts every FILE record read, extension records included, plus every registered index record.
  std::size_t RecordsFound() const { return records_found_ + index_records_.size(); }

  // Adds the miscellaneous folder under the root with kMiscellaneousSelf as its own number,
  // stamped from request_.now, and expands the tree's first item. It is called only while no node
  // exists, so it becomes the first node.
  void PlaceMiscellaneous() {
    results_.AddFolderNode(results_.RootItem(), std::string(kMiscellaneousName), kMiscellaneousSelf, 0,
                           FatStyleTimeWord(request_.now), kNtfsRootRecord, false, 0);
    results_.tree.SetExpanded(results_.tree.FirstItem(), true);
  }

  // The records whose name lies in an extension record, once the scan has met every record.
  void NameFromExtensionRecords() {
    // Only bases whose number has an extension in named_extensions_ are tried; the rest stay
    // unlisted.
    for (const Unnamed& base : unnamed_) {
      const auto extension = named_extensions_.find(base.number);
      if (extension == named_extensions_.end()) continue;
      FileRecord record{};
      // The extension is reread from the device, because the scan kept only its sector.
      if (device_.ReadAt(extension->second * kSectorSize, record).bytes < kFileRecordBytes) continue;
      ApplyFixups(record);
      // Folder or file is judged by the base record's flags, not the extension's.
      const auto info = ChooseFileName(record, IsFolderFlags(base.flags) ? NameText::kFolder : NameText::kFile);
      if (info) reporter_.Guarded("Add mft...", "R", "3E", [&] { Place(base.sector, base.number, base.flags, *info); });
    }
  }

  // Where the $MFT lies, as the records found tell it.
  MftFragments Fragments() const { return FragmentsOfFoundRecords(found_records_); }

 private:
  // Every FILE record that reads whole goes into found_records_ for the $MFT fragments, extensions
  // included. The record number comes from offset 0x2C after fixups.
  void AddMft(std::uint64_t sector) {
    FileRecord record{};
    if (device_.ReadAt(sector * kSectorSize, record).bytes < kFileRecordBytes) return;
    ApplyFixups(record);
    ++records_found_;
    const std::uint32_t number = Le32(record, 0x2C);
    found_records_.push_back({number, sector});
    if (IsExtensionRecord(record)) {
      // It holds attributes of another record: that one's name, when the base record has none.
      if (ChooseFileName(record, NameText::kNone) && named_extensions_.size() < kMaxNamedExtensions)
        named_extensions_.emplace(BaseRecordNumber(record), sector);
      return;
    }
    const std::uint8_t flags = Le8(record, 0x16);
    const std::optional<FileNameInfo> info =
        ChooseFileName(record, IsFolderFlags(flags) ? NameText::kFolder : NameText::kFile);
    // A record without any name is a free record, nothing that could be listed or saved (Basic
    // Search passes them over too), unless its name lies in an extension record.
    if (!info) {
      // Only nameless records with an attribute list can get a name later; any other nameless
      // record is dropped.
      if (HasAttributeList(record) && unnamed_.size() < kMaxNamedExtensions)
        unnamed_.push_back({sector, number, flags});
      return;
    }
    Place(sector, number, flags, *info);
  }

  // A file or folder record with its name, as the scan takes it: files become rows, folders are
  // placed under a placed parent or kept for the arrangement.
  void Place(std::uint64_t sector, std::uint32_t number, std::uint8_t flags, const FileNameInfo& name) {
    // Files always become rows whose parent is resolved later. Folders become nodes only when
    // their parent is the root record or already placed.
    const bool folder = IsFolderFlags(flags);
    const FileNameInfo* info = &name;
    if (!folder) {
      NtfsFileRow row;
      row.parent = info->parent;
      row.record_sector = sector;
      row.name = info->name;
      row.created = info->created;
      row.deleted = flags == kDeletedFile;
      results_.ntfs_files.Add(std::move(row));
      return;
    }
    // Nameless entries, "." and the root record itself never become folders.
    if (info->name.empty() || info->name == "." || number == kNtfsRootRecord) return;
    // The first folder placed creates the miscellaneous node before it.
    if (results_.nodes.Size() == 0) PlaceMiscellaneous();
    // kNoItem means the parent folder has not been placed yet.
    const ItemId parent_item =
        info->parent == kNtfsRootRecord ? results_.RootItem() : results_.PlacedItem(info->parent);
    if (parent_item != kNoItem) {
      results_.AddFolderNode(parent_item, info->name, number, info->created, 0, info->parent, flags == kDeletedFolder,
                             0);
      return;
    }
    // A folder whose parent is still unknown waits as a directory row for StoreAndArrangeNtfs.
    RecoveredEntry row;
    row.name = info->name;
    row.sector = sector;
    row.self = number;
    row.parent = info->parent;
    row.date = info->created;
    row.deleted = flags == kDeletedFolder;
    results_.directory.Add(std::move(row));
  }

  // Reads as many whole sectors as the size given in the first sector. Example: 4096 bytes reads 8
  // sectors; 4100 also reads 4096 bytes. A size below one sector, or none at all, gives an empty
  // record.
  std::vector<std::byte> ReadIndexRecord(std::uint64_t sector, std::span<const std::byte> first_sector) {
    const auto bytes = IndexRecordBytes(first_sector);
    if (!bytes || *bytes < kSectorSize) return {};
    std::vector<std::byte> record = ReadSectorsAt(device_, sector, *bytes / kSectorSize * kSectorSize);
    if (!record.empty()) ApplyFixups(record);
    return record;
  }

  // The whole record is read only to check its owner. Only the sector, owner and the VCN at offset
  // 16 are kept, and the entries are read again in AddIndexEntries.
  void AddIndex(std::uint64_t sector, std::span<const std::byte> first_sector) {
    const std::vector<std::byte> record = ReadIndexRecord(sector, first_sector);
    if (record.empty()) return;
    const auto owner = IndexRecordOwner(record);
    // Owners below the root record number, and kNoOwner, are refused.
    if (!owner || *owner < kNtfsRootRecord || *owner == kNoOwner) return;
    index_records_.push_back({sector, *owner, Le64(record, 16)});
  }

  // The first sector is read again, since the scan's chunk buffer no longer holds it.
  void AddIndexEntries(const IndexRecordRow& registered) {
    std::array<std::byte, kSectorSize> first{};
    if (device_.ReadAt(registered.sector * kSectorSize, first).bytes < kSectorSize) return;
    const std::vector<std::byte> record = ReadIndexRecord(registered.sector, first);
    if (record.empty()) return;
    // Sizes at or above the whole range are refused. Example: a range of 2,000,000 sectors refuses
    // any file of 1,024,000,000 bytes or more.
    const std::uint64_t partition_bytes = (request_.end_sector - request_.start_sector) * kSectorSize;
    std::optional<std::uint32_t> previous_folder;
    WalkIndexEntries(record, [&](const IndexEntry& entry) {
      if (!entry.folder) {
        if (entry.name.find('~') != std::string::npos || entry.name == "." || entry.real_size >= partition_bytes ||
            !IsUsableName(entry.name))
          return;
        NtfsFileRow row;
        row.parent = entry.parent;
        row.record_sector = registered.sector;
        row.name = entry.name;
        row.size = entry.real_size;
        row.created = entry.created;
        row.from_index = true;
        // The two bytes after the name are kept as they are, in padding and vcn.
        row.padding = entry.after_name[0];
        row.vcn = entry.after_name[1];
        results_.ntfs_files.Add(std::move(row));
        return;
      }
      // Only adjacent repeats of the same child are skipped; a repeat further on is caught by
      // PlacedItem only when that folder is placed.
      const bool repeated = previous_folder == entry.child;
      previous_folder = entry.child;
      if (repeated || results_.PlacedItem(entry.child) != kNoItem) return;
      std::string name(Trim(entry.name));
      if (name == ".") return;
      // A blank name gets a generated one, and that name is still checked for usability.
      if (name.empty()) name = results_.NextUnnamedFolderName();
      if (!IsUsableName(name)) return;
      RecoveredEntry row;
      row.name = std::move(name);
      row.sector = registered.sector;
      row.self = entry.child;
      row.parent = entry.parent;
      row.date = entry.created;
      results_.directory.Add(std::move(row));
    });
  }

  // Records whose names lie elsewhere are rare; a medium of nothing else stops costing here.
  static constexpr std::size_t kMaxNamedExtensions = std::size_t{1} << 20;

  // A base record with an attribute list but no name, kept until NameFromExtensionRecords.
  struct Unnamed {
    std::uint64_t sector = 0;
    std::uint32_t number = 0;
    std::uint8_t flags = 0;
  };

  const DeepSearchRequest& request_;
  Source& device_;
  RecoveredResults& results_;
  ErrorReporter& reporter_;
  std::vector<IndexRecordRow> index_records_;
  // Counts FILE records read whole, whether or not they get placed.
  std::size_t records_found_ = 0;
  std::vector<FoundMftRecord> found_records_;
  std::vector<Unnamed> unnamed_;
  std::unordered_map<std::uint64_t, std::uint64_t> named_extensions_;  // base record -> extension's sector
};

// The values NTFS files are read with: from the range's boot sector or its backup in the last
// sector, else the cluster size formatting tools choose, counted from the range's start.
FileSystemParams NtfsValues(const DeepSearchRequest& request, SectorAccess& sectors) {
  // ComputePartitionParams is given only the range and the NTFS kind.
  PartitionParams params;
  params.FileSystemName = FileSystemKind::kNtfs;
  params.StartSector = request.start_sector;
  params.EndSector = request.end_sector;
  FileSystemParams values;
  // A result with zero sectors per cluster is refused like a failure, and any partial values are
  // reset.
  if (ComputePartitionParams(sectors, request.device_path, params, values) && values.SectorsPerCluster != 0)
    return values;
  values = FileSystemParams{};
  values.ParamsFileSystemName = FileSystemKind::kNtfs;
  values.SectorsPerCluster = kDefaultSectorsPerCluster;
  // Clusters are counted from the range's first sector in the fallback.
  values.Cluster0Start = request.start_sector;
  return values;
}

}  // namespace

void DeepSearchNtfs(const DeepSearchRequest& request, SectorAccess& sectors, Ui& ui, ErrorReporter& reporter,
                    std::stop_token stop, DeepSearchResult& result) {
  const std::unique_ptr<Source> device = sectors.OpenDevice(request.device_path);
  if (!device) return;
  // The request's partition keeps its own fields and takes these file system values.
  const FileSystemParams values = NtfsValues(request, sectors);
  PartitionParams partition = request.partition;
  partition.fs = values;
  ProgressBar progress(&ui);
  RecoveredResults& results = result.results;
  NtfsDeepScan scan(request, *device, results, reporter);
  reporter.Guarded("Searching lost ntfs directories", "R", "3B", [&] {
    result.medium_ended =
        !ScanSectors(*device, request.start_sector, request.end_sector, ui, progress, stop,
                     [&](std::uint64_t sector, std::span<const std::byte> bytes) { scan.Visit(sector, bytes); });
  });
  // Runs after the scan has met every extension record, whatever order the records lay in.
  scan.NameFromExtensionRecords();
  // The volumes are built before AssignMftNumbers; their fragments come from FILE records only.
  auto volumes = std::make_unique<NtfsFoundVolumes>(request.device_path, partition, values, scan.Fragments());
  ui.ShowText(UiText::kStatus, "Assigning MFT numbers...");
  scan.AssignMftNumbers();
  result.records_found = scan.RecordsFound();
  // This counts the miscellaneous node too, when it was placed.
  result.directories_found = results.directory.Size() + results.nodes.Size();
  // Arranging runs only when something was found, and the miscellaneous node is made first if no
  // folder made it.
  if (results.nodes.Size() != 0 || results.directory.Size() != 0) {
    if (results.nodes.Size() == 0) scan.PlaceMiscellaneous();
    StoreAndArrangeNtfs(results, ui, progress, reporter);
  }
  // The volumes are bound even when nothing was found.
  volumes->Bind(results);
  result.volumes = std::move(volumes);
}

}  // namespace pellora
