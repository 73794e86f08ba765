// Listing an exFAT directory with its entries' data resolved.
#include "exfat/directory_reader.hpp"

namespace pellora {

// Each set the walk yields becomes one entry, its clusters resolved through the one FAT reader and
// its NameHash checked against the volume's up-case table, kept in the directory's order.
ExfatDirectoryListing ListExfatDirectory(const ExfatFileSystem& fs, const ExfatExtents& directory,
                                         std::uint64_t length) {
  ExfatDirectoryListing listing;
  FatReader fat(fs.volume);
  DirectoryVisitor visit;
  visit.on_set = [&](const ExfatEntrySet& set, std::uint64_t entry_sector) {
    ExfatEntry entry;
    entry.set = set;
    entry.extents = ResolveExtents(fs.volume, fat, fs.bitmap, set);
    entry.entry_sector = entry_sector;
    entry.name_hash_ok = ExfatNameHash(set.name_units, fs.upcase) == set.name_hash;
    listing.entries.push_back(std::move(entry));
  };
  listing.end = ReadDirectoryEntries(fs.volume, directory.runs, length, visit);
  return listing;
}

bool FirstClusterReused(const ExfatFileSystem& fs, const ExfatEntry& entry) {
  // Only a deleted entry can count as reused, and only when the bitmap was read; without the
  // bitmap the answer is false.
  return entry.set.deleted && fs.BitmapRead() && !entry.extents.runs.empty() &&
         fs.bitmap.Allocated(entry.extents.runs.front().first);
}

ExfatDirectoryListing ListExfatFolder(const ExfatFileSystem& fs, const ExfatEntry& folder) {
  // A non-folder, or a reused folder, gives an empty listing whose end is kEndOfData.
  if (!folder.set.Directory() || FirstClusterReused(fs, folder)) return {};
  return ListExfatDirectory(fs, folder.extents, folder.set.data_length);
}

}  // namespace pellora
