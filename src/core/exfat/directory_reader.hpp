// Listing an exFAT directory: its entry sets, live and deleted, with where their data lies.
#pragma once

#include <cstdint>
#include <vector>

#include "exfat/directory_entries.hpp"
#include "exfat/file_system.hpp"

namespace pellora {

// One file or folder of a directory.
struct ExfatEntry {
  ExfatEntrySet set;
  ExfatExtents extents;            // its data's clusters (ResolveExtents)
  std::uint64_t entry_sector = 0;  // the absolute sector that holds its File entry
  bool name_hash_ok = false;       // its NameHash matches its name under the volume's up-case table
};

struct ExfatDirectoryListing {
  std::vector<ExfatEntry> entries;  // in the order of the directory
  DirectoryEnd end = DirectoryEnd::kEndOfData;
};

// The entry sets of the directory held by `directory` (fs.root for the root), `length` bytes of it,
// each with its data resolved. One FAT reader serves the whole listing.
ExfatDirectoryListing ListExfatDirectory(const ExfatFileSystem& fs, const ExfatExtents& directory,
                                         std::uint64_t length = UINT64_MAX);

// The listing of a folder of a directory. A deleted folder lists what its clusters still hold
// (its own deleted entry sets), unless its first cluster is in use again: then they hold
// something else's entries, and it lists nothing.
ExfatDirectoryListing ListExfatFolder(const ExfatFileSystem& fs, const ExfatEntry& folder);

// Whether a deleted entry's data has been taken over: its first cluster is in use again.
bool FirstClusterReused(const ExfatFileSystem& fs, const ExfatEntry& entry);

}  // namespace pellora
