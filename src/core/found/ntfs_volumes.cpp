// Listing, saving and logging the NTFS partition a search found.
#include "found/ntfs_volumes.hpp"

#include <algorithm>
#include <memory>
#include <unordered_set>

#include "common/value_stream.hpp"
#include "fat/file_content.hpp"
#include "found/log_tables.hpp"
#include "found/log_trailer.hpp"
#include "found/volume_reading.hpp"
#include "model/date_time_format.hpp"
#include "model/file_type_description.hpp"
#include "model/recovered_entry.hpp"
#include "ntfs/file_content.hpp"
#include "ntfs/file_details.hpp"
#include "ntfs/file_record.hpp"

namespace pellora {

namespace {

const SaveSteps kNtfsSteps{.folder = {"Save ntfs directory...", "8J"},
                           .listing = std::nullopt,
                           .files = SaveStep{"Recover ntfs files...", "8K"},
                           .file = {"Save ntfs file...", "8B"},
                           .resident = {"Save file ntfs quick...", "8A"},
                           .count_folder = SaveStep{"Calculating ntfs directory...", "8A4"},
                           .count_files = SaveStep{"Calculating ntfs files...", "8A5"},
                           .count_row_folder = {"Calculating file folder data ntfs...", "8B2"}};

// The folder's rows, with the names and sizes read for those the rows do not hold yet.
struct FolderRows {
  const std::vector<std::size_t>& rows;
  std::vector<NtfsRowDetails> details;  // in row order
};

FolderRows ReadFolderRows(const NtfsVolume& volume, const MftFragments& fragments, const NtfsFileTable& files,
                          std::uint32_t parent) {
  RecordReader reader(volume);
  std::vector<NtfsRowDetails> details = ReadFolderFileDetails(reader, fragments, files, parent);
  return {files.RowsOfParent(parent), std::move(details)};
}

}  // namespace

NtfsFoundVolumes::NtfsFoundVolumes(std::string device_path, PartitionParams partition, FileSystemParams working,
                                   MftFragments fragments)
    : device_path_(std::move(device_path)),
      partition_(std::move(partition)),
      working_(std::move(working)),
      fragments_(std::move(fragments)) {}

NtfsVolume NtfsFoundVolumes::Reader(const VolumeReading& reading) const {
  NtfsVolume volume;
  volume.sectors = &reading.sectors;
  volume.device_path = device_path_;
  volume.params = working_;
  volume.end_sector = partition_.EndSector;
  volume.read_limit_bytes = partition_.ReadLimitBytes;
  volume.cancel = reading.stop;
  volume.reporter = reading.reporter;
  return volume;
}

void NtfsFoundVolumes::Bind(RecoveredResults& results) const {
  for (FolderNode& node : results.nodes) node.ref = {0, node.self, 0};
}

std::uint64_t NtfsFoundVolumes::RootSelf() const { return kNtfsRootRecord; }

std::vector<FileListRow> NtfsFoundVolumes::FileLines(const RecoveredResults& results, ItemId item,
                                                     const VolumeReading& reading,
                                                     std::function<void(RecoveredResults&)>& learnt) const {
  if (!results.tree.Contains(item)) return {};
  const FolderNode* node = results.nodes.ByItem(item);
  const std::uint64_t self = node != nullptr ? node->self : kNtfsRootRecord;
  std::vector<FileListRow> lines;
  if (self > UINT32_MAX) return lines;
  const auto parent = static_cast<std::uint32_t>(self);
  GuardedStep(reading, "Add file list for ntfs...", "R", "11C", [&] {
    const NtfsFileTable& files = results.ntfs_files;
    FolderRows read = ReadFolderRows(Reader(reading), fragments_, files, parent);
    std::size_t next = 0;
    lines.reserve(read.rows.size());
    // Only index entries can repeat a file: without them no name needs remembering.
    const bool from_index = std::any_of(read.rows.begin(), read.rows.end(),
                                        [&files](std::size_t index) { return files.Row(index).from_index; });
    std::unordered_set<std::string> names;
    for (const std::size_t index : read.rows) {
      NtfsFileRow row = files.Row(index);
      if (next < read.details.size() && read.details[next].row == index) {
        const NtfsFileDetails& details = read.details[next].details;
        row.name = details.name;
        row.size = details.size;
        row.created = details.created;
        row.deleted = details.deleted;
        ++next;
      }
      // An index entry (Deep Search) of a file the list already shows adds nothing.
      if (from_index) {
        if (row.from_index && names.contains(row.name)) continue;
        names.insert(row.name);
      }
      FileListRow line;
      line.name = row.name;
      line.type = DescribeFileType(ExtensionOf(row.name));
      line.size = row.size.value_or(0);
      const DateTimeText when = FormatFileTime(row.created.value_or(0));
      line.date = when.date;
      line.time = when.time;
      line.self = row.record_sector;
      line.parent = row.parent;
      line.deleted = row.deleted;
      line.ref = {0, self, row.record_sector};
      lines.push_back(std::move(line));
    }
    if (!read.details.empty())
      learnt = [kept = std::move(read.details)](RecoveredResults& owner) {
        KeepFolderFileDetails(owner.ntfs_files, kept);
      };
  });
  return lines;
}

std::vector<FoundRef> NtfsFoundVolumes::SavedFolders(const RecoveredResults& results, ItemId item) const {
  const FolderNode* node = results.nodes.ByItem(item);
  if (node == nullptr) return {};
  return {{0, node->self, 0}};
}

std::vector<FoundRef> NtfsFoundVolumes::RootFolders() const { return {{0, kNtfsRootRecord, 0}}; }

std::optional<RecordedTime> NtfsFoundVolumes::FolderTime(const RecoveredResults& results, ItemId item) const {
  const FolderNode* node = results.nodes.ByItem(item);
  // An NTFS folder keeps the creation time of its name.
  return node != nullptr ? FileTimeMoment(node->date) : std::nullopt;
}

std::vector<FileListRow> NtfsFoundVolumes::FilesToSave(const RecoveredResults& results, const FoundRef& folder,
                                                       const VolumeReading& reading) const {
  std::vector<FileListRow> files;
  if (folder.folder > UINT32_MAX) return files;
  const NtfsFileTable& table = results.ntfs_files;
  // A folder saved before it was ever shown has rows without names yet; the save reads them for
  // itself and leaves the rows as the file list shows them.
  const FolderRows read = ReadFolderRows(Reader(reading), fragments_, table, static_cast<std::uint32_t>(folder.folder));
  std::size_t next = 0;
  for (const std::size_t index : read.rows) {
    const NtfsFileRow& row = table.Row(index);
    std::string name = row.name;
    std::optional<std::uint64_t> size = row.size;
    if (next < read.details.size() && read.details[next].row == index) {
      name = read.details[next].details.name;
      size = read.details[next].details.size;
      ++next;
    }
    // A row taken from an index entry without a size is passed over (the file's own row comes
    // with it); the first row of the whole table is always taken.
    if (index != 0 && row.from_index && size.value_or(0) == 0) continue;
    FileListRow file;
    file.name = std::move(name);
    file.size = size.value_or(0);
    file.self = row.record_sector;
    file.parent = row.parent;
    file.only_if_new = row.from_index;
    file.ref = {0, folder.folder, row.record_sector};
    files.push_back(std::move(file));
  }
  return files;
}

FoundContent NtfsFoundVolumes::Content(const RecoveredResults&, const FileListRow& file,
                                       const VolumeReading& reading) const {
  FoundContent content;
  GuardedStep(reading, "Get data runs...", "S", "8C", [&] {
    // The copy below outlives this call: it keeps the volume its reader reads.
    const auto volume = std::make_shared<const NtfsVolume>(Reader(reading));
    auto reader = std::make_shared<RecordReader>(*volume);
    const std::uint64_t record_sector = file.ref.file;
    const NtfsFileData data = ReadNtfsFileData(*reader, fragments_, record_sector);
    content.modified = FileTimeMoment(data.written);
    if (data.kind == NtfsFileData::Kind::kResident) {
      content.extents.rule = PlacementRule::kResident;
      content.extents.resident = data.resident;
      content.extents.length = data.resident.size();
      return;
    }
    if (data.kind != NtfsFileData::Kind::kRuns) return;
    const auto details = ReadNtfsFileDetails(*reader, fragments_, record_sector);
    const std::uint64_t size = details ? details->size : 0;
    content.extents.rule = PlacementRule::kLiveChain;
    content.extents.length = size;
    bool plain = true;  // only allocated clusters: copied run by run as any file's
    for (const DataRun& run : data.runs) {
      if (run.sparse || run.lcn < 0) {
        plain = false;
        break;
      }
      content.extents.runs.push_back({static_cast<std::uint64_t>(run.lcn), run.clusters});
    }
    if (plain) {
      FatVolume clusters;
      clusters.sectors = volume->sectors;
      clusters.device_path = volume->device_path;
      clusters.params = volume->params;
      clusters.read_limit_bytes = volume->read_limit_bytes;
      clusters.cancel = volume->cancel;
      content.copy = [clusters, runs = content.extents.runs, size](const ContentSink& sink, const DirectSink& direct) {
        return CopyClusterRuns(clusters, runs, size, sink, direct);
      };
    } else {
      // Sparse holes and pieces in extension records: the runs above cannot say it all.
      content.extents.runs.clear();
      content.copy = [volume, reader, data, size](const ContentSink& sink, const DirectSink&) {
        return CopyNtfsFile(*reader, data, size, sink);
      };
    }
  });
  return content;
}

const SaveSteps& NtfsFoundVolumes::Steps() const { return kNtfsSteps; }

void NtfsFoundVolumes::WriteLogAfterTree(LogValueWriter& out, const RecoveredResults& results, bool deep) const {
  const NtfsFileTable& rows = results.ntfs_files;
  out.U64(rows.Size());
  for (const NtfsFileRow& row : rows) {
    row.ForEachColumn([&out](std::size_t column, std::string_view text) {
      if (column < kNtfsRowColumns) out.Text(text);
    });
  }
  out.U32(0);  // the rows are in the order found, not sorted
  // Deep Search on NTFS reads one range as one partition and keeps no table of partitions.
  if (deep) out.U32(0);
}

void NtfsFoundVolumes::WriteLogTrailer(LogValueWriter& out, const RecoveredResults&, bool deep) const {
  // Deep Search keeps where it found the $MFT, which no record 0 may tell again; Basic Search finds
  // it from record 0 when the log is loaded.
  WriteTrailingSections(out,
                        {.continuations = nullptr, .mft_fragments = deep ? &fragments_ : nullptr, .exfat = nullptr});
}

std::optional<ClusterPlace> NtfsFoundVolumes::Clusters(std::uint32_t volume) const {
  if (volume != 0 || working_.SectorsPerCluster == 0) return std::nullopt;
  return ClusterPlace{.first = 0,
                      .first_byte = working_.Cluster0Start * kSectorSize,
                      .cluster_bytes = std::uint64_t{working_.SectorsPerCluster} * kSectorSize};
}

}  // namespace pellora
