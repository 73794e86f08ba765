// The later clusters of a folder's directory, told by their entries alone once the FAT has forgotten them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace pellora {

// What bounds the fields of a plausible entry on one volume.
struct EntryBounds {
  bool fat32 = true;
  std::uint32_t max_cluster = 0;  // the highest cluster number of the volume
  std::uint64_t max_size = 0;     // no file is larger than the volume's data area
};

// The long-name parts that stand at one edge of a directory cluster: the parts of a name that the
// boundary between two clusters cut in two.
struct NameEdge {
  std::uint8_t parts = 0;     // long-name entries at this edge; 0: none
  std::uint8_t checksum = 0;  // the checksum of the 8.3 name they belong to
  std::uint8_t ordinal = 0;   // entries in use: the ordinal of the part next to the boundary; 0 when deleted
  bool deleted = false;
  // The characters of the part nearest the 8.3 entry (its name's start when that is part 1) and of
  // the part furthest from it (at the end of a cluster: the end of the name).
  std::array<char16_t, 13> nearest{};
  std::array<char16_t, 13> furthest{};
};

// A name that ends in a number, as the number and a digest of what comes before it.
struct NameKey {
  std::uint64_t prefix = 0;
  std::uint32_t number = 0;
  bool known = false;  // the name ends in a number
};

// What one cluster of a directory tells about the folder it belongs to.
struct DirectoryClusterFacts {
  std::uint32_t cluster = 0;
  bool full = false;  // no end marker: the directory goes on in another cluster
  // Long-name parts before the first 8.3 entry, when their name began in the cluster before; with
  // deleted parts that cannot tell (their first part is full), when it may have.
  NameEdge head;
  bool head_may_begin_name = false;
  bool starts_with_short = false;  // the first entry is an 8.3 entry
  // The name field of the first 8.3 entry, whether it is deleted, and its date and time.
  std::array<std::byte, 11> first_short{};
  bool first_short_deleted = false;
  std::uint16_t first_date = 0;
  std::uint16_t first_time = 0;
  // Long-name parts after the last 8.3 entry that run to the cluster's end: their 8.3 entry is in
  // the next cluster of the directory.
  NameEdge tail;
  // The first clusters of the files and folders its entries name, in entry order (0 left out).
  std::vector<std::uint32_t> files;
  // The names of the first and the last entry whose whole name stands in the cluster.
  NameKey first_name;
  NameKey last_name;
};

// A cluster that does not begin with "." and ".." but holds directory entries, each of them a
// plausible 8.3 entry, a long-name part whose checksum matches the 8.3 entry it precedes, a deleted
// entry or the end marker (all zeros, and nothing but zeros after it), with at least one entry that
// names a file or folder. Its facts, or nothing when it is not such a cluster. Reads only the bytes
// given and stops at the first entry that fails.
std::optional<DirectoryClusterFacts> ReadContinuationCluster(std::span<const std::byte> cluster_bytes,
                                                             std::uint32_t cluster, const EntryBounds& bounds);

// The same facts of a folder's first cluster (its "." and ".." entries aside), whatever it holds:
// entries that are no plausible entry only tell nothing.
DirectoryClusterFacts ReadFolderClusterFacts(std::span<const std::byte> cluster_bytes, std::uint32_t cluster,
                                             const EntryBounds& bounds);

// Whether the long name cut at the end of `before` goes on at the start of `after`: the parts
// carry the same checksum, their ordinals follow each other (entries in use), and the 8.3 entry that
// ends the name fits them: its extension is the long name's, and when the whole long name stands
// in `before`, its 8.3 name is the one the long name gives.
bool NameContinues(const DirectoryClusterFacts& before, const DirectoryClusterFacts& after);

}  // namespace pellora
