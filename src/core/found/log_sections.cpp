/*
 * Reads back the file-system sections of a recovery log and makes the FoundVolumes the log
 * describes. Three stateless objects, one each for FAT, NTFS and exFAT, implement FoundVolumesLog;
 * LogOfFileSystem picks one by the partition's file-system name, and LoggedVolumes switches to
 * exFAT when the log's trailer carried exFAT volumes. The section before the tree and the one
 * after it fill a shared LoggedSections, and Volumes then moves what those sections gathered into
 * the volumes it returns, so Volumes comes last and leaves those parts of the sections moved-from.
 */
#include "found/log_sections.hpp"

#include <cstddef>

#include "found/exfat_volumes.hpp"
#include "found/fat_volumes.hpp"
#include "found/log_tables.hpp"
#include "found/ntfs_volumes.hpp"

namespace pellora {

namespace {

// count rows of text columns, each handed to keep as it is read.
template <std::size_t kColumns, typename Keep>
void ReadRows(LogValueReader& in, std::uint64_t count, const char* what, Keep&& keep) {
  // Holds the count against the bytes left, with each row taking at least its columns as empty
  // texts: 12 columns need at least 12 * kEmptyTextBytes per row.
  in.Count(count, kColumns * kEmptyTextBytes, what);
  // One array is reused for every row and TextInto overwrites each column, so keep sees the
  // columns only during its call and must copy or parse what it keeps.
  std::array<std::string, kColumns> columns;
  for (std::uint64_t row = 0; row < count; ++row) {
    for (std::string& column : columns) in.TextInto(column);
    keep(columns);
  }
}

// Only a Deep log carries this table, as a u64 row count followed by the rows.
void ReadDeepPartitions(LogValueReader& in, bool deep, LoggedSections& sections) {
  if (!deep) return;
  ReadRows<kDeepPartitionColumns>(in, in.U64(), "partitions", [&sections](const auto& columns) {
    sections.deep_partitions.push_back(DeepPartitionFromColumns(columns));
  });
}

// FAT's sections, which exFAT's follow: a Deep log's table of partitions before the tree (exFAT
// writes an empty one), nothing after it.
class PartitionTableLog : public FoundVolumesLog {
 public:
  // exFAT inherits this, so the empty table that a Deep exFAT log writes is still read past as
  // zero rows.
  void ReadBeforeTree(LogValueReader& in, bool deep, LoggedSections& sections) const override {
    ReadDeepPartitions(in, deep, sections);
  }
  void ReadAfterTree(LogValueReader&, RecoveredResults&, bool, LoggedSections&) const override {}
};

class FatLog final : public PartitionTableLog {
 public:
  std::unique_ptr<FoundVolumes> Volumes(const LoggedPlace& place, LoggedSections& sections,
                                        const VolumeReading&) const override {
    // A Deep FAT log's partitions, read before the tree, are moved out of the sections into the
    // volumes.
    if (place.mode == SearchMode::kDeep)
      return std::make_unique<FatFoundVolumes>(place.device_path, place.partition, place.working,
                                               std::move(sections.deep_partitions));
    return std::make_unique<FatFoundVolumes>(place.device_path, place.partition, place.working);
  }
};

class NtfsLog final : public FoundVolumesLog {
 public:
  void ReadBeforeTree(LogValueReader&, bool, LoggedSections&) const override {}
  void ReadAfterTree(LogValueReader& in, RecoveredResults& results, bool deep,
                     LoggedSections& sections) const override {
    // The u64 row count is checked against the bytes left before it is used to reserve room for
    // the rows.
    const std::uint64_t rows = in.Count(in.U64(), kNtfsRowColumns * kEmptyTextBytes, "file rows");
    results.ntfs_files.Reserve(static_cast<std::size_t>(rows));
    ReadRows<kNtfsRowColumns>(in, rows, "file rows",
                              [&results](const auto& columns) { results.ntfs_files.Add(NtfsRowFromColumns(columns)); });
    // Only a stored 1 reads as sorted; the writer stores 0.
    sections.ntfs_sorted = in.U32() == 1;
    // Deep NTFS: a u32 count of six-column rows, kept as read (the writer stores a count of 0).
    if (deep)
      ReadRows<6>(in, in.U32(), "partitions",
                  [&sections](const auto& columns) { sections.deep_ntfs_partitions.push_back(columns); });
  }
  std::unique_ptr<FoundVolumes> Volumes(const LoggedPlace& place, LoggedSections& sections,
                                        const VolumeReading& reading) const override {
    // A Basic NTFS log keeps no map of the $MFT: its result finds its records through it again, as
    // the search did (a Deep NTFS log keeps where the search found it).
    MftFragments fragments = std::move(sections.mft_fragments);
    if (place.mode == SearchMode::kBasic) {
      // The volume without a map exists only to lend its reader; the volume returned gets the map
      // built from the device.
      const NtfsFoundVolumes unmapped(place.device_path, place.partition, place.working, MftFragments{});
      fragments = BuildMftFragments(unmapped.Reader(reading));
    }
    return std::make_unique<NtfsFoundVolumes>(place.device_path, place.partition, place.working, std::move(fragments));
  }
};

class ExfatLog final : public PartitionTableLog {
 public:
  std::unique_ptr<FoundVolumes> Volumes(const LoggedPlace& place, LoggedSections& sections,
                                        const VolumeReading&) const override {
    return std::make_unique<ExfatFoundVolumes>(place.device_path, place.partition, place.working,
                                               std::move(sections.exfat));
  }
};

// Stateless objects with static storage, so the references LogOfFileSystem returns stay valid for
// as long as any caller holds them.
const FatLog kFatLog;
const NtfsLog kNtfsLog;
const ExfatLog kExfatLog;

}  // namespace

// exFAT is tested first and NTFS second; any other name, unknown ones included, falls through to
// FAT.
const FoundVolumesLog& LogOfFileSystem(const PartitionParams& partition) {
  if (partition.FileSystemName.Exfat()) return kExfatLog;
  if (partition.fs.ParamsFileSystemName.Ntfs()) return kNtfsLog;
  return kFatLog;
}

std::unique_ptr<FoundVolumes> LoggedVolumes(const LoggedPlace& place, LoggedSections& sections,
                                            const VolumeReading& reading) {
  // A log whose trailer carried exFAT volumes is read as exFAT, whatever file system its values
  // name.
  const FoundVolumesLog& log = sections.exfat.empty() ? LogOfFileSystem(place.partition) : kExfatLog;
  return log.Volumes(place, sections, reading);
}

}  // namespace pellora
