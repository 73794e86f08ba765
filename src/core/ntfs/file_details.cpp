/*
 * Reads a file's name, creation time, size and deleted flag from its FILE record and extension
 * records, for rows of the NTFS file table that lack them. ReadFolderFileDetails walks the rows
 * under one parent and reads only rows still missing a name or a size. It returns them paired with
 * their row indices. KeepFolderFileDetails then writes such a list back into the table by those
 * indices, so reading and changing the table are two separate steps.
 */
#include "ntfs/file_details.hpp"

#include "ntfs/data_size.hpp"
#include "ntfs/extension_records.hpp"
#include "ntfs/file_name.hpp"
#include "ntfs/record_sector.hpp"

namespace pellora {

std::optional<NtfsFileDetails> ReadNtfsFileDetails(RecordReader& reader, const MftFragments& fragments,
                                                   std::uint64_t record_sector) {
  const auto base = ReadRecordAt(reader, fragments, record_sector);
  if (!base) return std::nullopt;
  const NtfsVolume& volume = reader.Volume();
  const std::vector<FileRecord> records = base->number ? ReadRecordList(reader, fragments, base->record, *base->number)
                                                       : std::vector<FileRecord>{base->record};
  NtfsFileDetails details;
  // Only the exact kDeletedFile flag value counts as deleted; any other flag value reads as in
  // use.
  details.deleted = RecordFlags(base->record) == kDeletedFile;
  volume.Guarded("Get advance name information...", "R", "11C", [&] {
    for (const FileRecord& record : records) {
      // Records are tried in list order, and the first that yields a name in ChooseFileName's
      // namespace order supplies both name and creation time.
      if (const auto info = ChooseFileName(record, NameText::kFile, volume.cancel)) {
        details.name = info->name;
        details.created = info->created;
        break;
      }
    }
  });
  volume.Guarded("Get data information...", "R", "11B",
                 [&] { details.size = GetDataSize(records, details.name, volume.cancel).size; });
  return details;
}

std::vector<NtfsRowDetails> ReadFolderFileDetails(RecordReader& reader, const MftFragments& fragments,
                                                  const NtfsFileTable& files, std::uint32_t parent) {
  std::vector<NtfsRowDetails> found;
  for (const std::size_t index : files.RowsOfParent(parent)) {
    const NtfsFileRow& row = files.Row(index);
    // A row that already has both a name and a size is not read again.
    if (!row.name.empty() && row.size) continue;
    if (auto details = ReadNtfsFileDetails(reader, fragments, row.record_sector)) {
      // A name the search found elsewhere (an extension record it met) stays when the record
      // alone gives none.
      if (details->name.empty() && !row.name.empty()) {
        details->name = row.name;
        // A row without a creation time gives 0 here.
        details->created = row.created.value_or(0);
      }
      found.push_back({index, std::move(*details)});
    }
  }
  return found;
}

void KeepFolderFileDetails(NtfsFileTable& files, const std::vector<NtfsRowDetails>& details) {
  for (const NtfsRowDetails& kept : details) {
    NtfsFileRow& row = files.Row(kept.row);
    // All four fields are overwritten, so values the row held before give way to the ones just
    // read.
    row.name = kept.details.name;
    row.size = kept.details.size;
    row.created = kept.details.created;
    row.deleted = kept.details.deleted;
  }
}

}  // namespace pellora
