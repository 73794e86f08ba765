/*
 * Builds the rows of the file list for one FAT folder. WalkDirectory reads the folder's directory
 * sectors (self 0 is the root), and each accepted entry becomes one row holding its name, type,
 * size, date, time and clusters.
 */
#include "fat/folder_listing.hpp"

#include "fat/directory_reader.hpp"
#include "model/date_time_format.hpp"
#include "model/file_type_description.hpp"

namespace pellora {

std::vector<FileListRow> ListFatFolder(const FatVolume& volume, std::uint64_t self) {
  std::vector<FileListRow> rows;
  // Folders are skipped, an end-of-directory entry ends the whole folder and an unreadable sector
  // is passed over (the walk's defaults).
  const DirectoryWalk walk{.mode = EntryMode::kFiles, .skip_folders = true};
  WalkDirectory(volume, self, walk, [&](const DirectoryEntry& entry, std::uint64_t) {
    FileListRow row;
    row.name = entry.name;
    row.type = DescribeFileType(ExtensionOf(entry.name));
    row.size = entry.size;
    row.date = FormatFatDate(entry.date);
    row.time = FormatFatTime(entry.time);
    row.self = entry.first_cluster;
    row.parent = self;
    row.short_name = entry.short_name;
    row.deleted = entry.deleted;
    row.modified = FatDateTime(entry.date, entry.time);
    rows.push_back(std::move(row));
    return true;
  });
  return rows;
}

}  // namespace pellora
