// Writing and reading the exFAT volumes of a recovery log.
#include "found/exfat_log_section.hpp"

#include <cstdint>

namespace pellora {

namespace {

// Written in place of a parent index for a folder that has none; ReadExfatVolumes turns it back
// into an empty parent.
constexpr std::uint64_t kNoParent = UINT64_MAX;
// The fewest bytes a folder, a file and a run take in the log: what a count is held against.
constexpr std::size_t kFolderBytes = 4 + 4 + 8 + 4;
constexpr std::size_t kEntryBytes = 64;
// A run is its first cluster and its count, 4 bytes each.
constexpr std::size_t kRunBytes = 8;

// Bits of the one U32 written per folder; kHasEntry tells the reader that an entry follows the
// flags.
enum FolderFlags : std::uint32_t { kRoot = 1, kLost = 2, kDeleted = 4, kHasEntry = 8 };

// A timestamp takes 6 bytes: the raw 32-bit value, then ten_ms in the low byte and utc_offset in
// the high byte of one U16. For example, ten_ms 150 and utc_offset 0x84 give 0x8496.
void WriteTimestamp(LogValueWriter& out, const ExfatTimestamp& t) {
  out.U32(t.raw);
  out.U16(static_cast<std::uint16_t>(t.ten_ms | (t.utc_offset << 8)));
}

ExfatTimestamp ReadTimestamp(LogValueReader& in) {
  ExfatTimestamp t;
  t.raw = in.U32();
  const std::uint16_t parts = in.U16();
  t.ten_ms = static_cast<std::uint8_t>(parts & 0xFF);
  t.utc_offset = static_cast<std::uint8_t>(parts >> 8);
  return t;
}

// Layout: rule, cluster total, needed, reused clusters, run count, then each run's first cluster
// and count. ReadExtents reads the fields in this same order.
void WriteExtents(LogValueWriter& out, const ExfatExtents& e) {
  out.U32(static_cast<std::uint32_t>(e.rule));
  out.U64(e.Clusters());  // kept in the layout; the runs tell it
  out.U64(e.needed);
  out.U64(e.reused_clusters);
  out.U64(e.runs.size());
  for (const ExfatRun& run : e.runs) {
    out.U32(run.first);
    out.U32(run.count);
  }
}

ExfatExtents ReadExtents(LogValueReader& in) {
  ExfatExtents e;
  const std::uint32_t rule = in.U32();
  // Rule values past kUnplaced are refused, so the cast below only takes known values.
  if (rule > static_cast<std::uint32_t>(ExtentRule::kUnplaced)) throw LogFormatError("An extent rule is unknown.\n\n");
  e.rule = static_cast<ExtentRule>(rule);
  (void)in.U64();  // the clusters in the runs, as written
  e.needed = in.U64();
  e.reused_clusters = in.U64();
  // The count is passed through Count at 8 bytes per run before the vector is sized from it.
  e.runs.resize(static_cast<std::size_t>(in.Count(in.U64(), kRunBytes, "runs")));
  for (ExfatRun& run : e.runs) {
    run.first = in.U32();
    run.count = in.U32();
  }
  return e;
}

void WriteEntry(LogValueWriter& out, const ExfatEntry& entry) {
  const ExfatEntrySet& s = entry.set;
  out.Text(s.name);
  // secondary_count fills the low byte, deleted is bit 0x100 and name_hash_ok is bit 0x200. For
  // example, 2 secondaries, deleted and hash ok give 0x302.
  out.U32(s.secondary_count | (s.deleted ? 0x100u : 0u) | (entry.name_hash_ok ? 0x200u : 0u));
  out.U16(s.set_checksum);
  out.U16(s.attributes);
  WriteTimestamp(out, s.created);
  WriteTimestamp(out, s.modified);
  WriteTimestamp(out, s.accessed);
  // secondary_flags goes in the low byte, name_length in the high byte.
  out.U16(static_cast<std::uint16_t>(s.secondary_flags | (s.name_length << 8)));
  out.U16(s.name_hash);
  out.U64(s.valid_data_length);
  out.U32(s.first_cluster);
  out.U64(s.data_length);
  out.U64(entry.entry_sector);
  WriteExtents(out, entry.extents);
}

// Must read the fields in exactly the order WriteEntry writes them, or every later value in the
// log is misread.
ExfatEntry ReadEntry(LogValueReader& in) {
  ExfatEntry entry;
  ExfatEntrySet& s = entry.set;
  s.name = in.Text();
  const std::uint32_t counts = in.U32();
  s.secondary_count = static_cast<std::uint8_t>(counts & 0xFF);
  s.deleted = (counts & 0x100u) != 0;
  entry.name_hash_ok = (counts & 0x200u) != 0;
  s.set_checksum = in.U16();
  s.attributes = in.U16();
  s.created = ReadTimestamp(in);
  s.modified = ReadTimestamp(in);
  s.accessed = ReadTimestamp(in);
  const std::uint16_t flags = in.U16();
  s.secondary_flags = static_cast<std::uint8_t>(flags & 0xFF);
  s.name_length = static_cast<std::uint8_t>(flags >> 8);
  s.name_hash = in.U16();
  s.valid_data_length = in.U64();
  s.first_cluster = in.U32();
  s.data_length = in.U64();
  entry.entry_sector = in.U64();
  entry.extents = ReadExtents(in);
  return entry;
}

}  // namespace

// Per partition this writes the volume bounds, the geometry, the provenance, then the folders in
// index order. A folder's parent is written as an index into that same list.
void WriteExfatVolumes(LogValueWriter& out, const std::vector<ExfatFoundPartition>& partitions) {
  out.U64(partitions.size());
  for (const ExfatFoundPartition& partition : partitions) {
    const ExfatVolume& v = partition.fs.volume;
    out.U64(v.start_sector);
    out.U64(v.end_sector);
    const ExfatGeometry& g = v.geometry;
    out.U64(g.fat_start);
    out.U64(g.fat_sectors);
    out.U64(g.heap_start);
    out.U32(g.sectors_per_cluster);
    out.U32(g.cluster_count);
    out.U32(g.root_cluster);
    out.U32(g.active_fat);
    const ExfatProvenance& how = partition.how;
    out.U32(static_cast<std::uint32_t>(how.origin));
    out.U64(how.boot_sector);
    // Bit 1 is checksum_ok and bit 2 is fat_located.
    out.U32((how.checksum_ok ? 1u : 0u) | (how.fat_located ? 2u : 0u));
    out.U64(how.confirmed);
    out.U64(partition.folders.size());
    for (const ExfatFoundFolder& folder : partition.folders) {
      out.Text(folder.name);
      out.U32(folder.self);
      out.U64(folder.parent ? *folder.parent : kNoParent);
      out.U32((folder.root ? kRoot : 0u) | (folder.lost ? kLost : 0u) | (folder.deleted ? kDeleted : 0u) |
              (folder.entry ? kHasEntry : 0u));
      // The entry is written only when present, matching the kHasEntry bit above.
      if (folder.entry) WriteEntry(out, *folder.entry);
      WriteExtents(out, folder.directory);
      out.U64(folder.files.size());
      for (const ExfatEntry& file : folder.files) WriteEntry(out, file);
    }
  }
}

std::vector<ExfatFoundPartition> ReadExfatVolumes(LogValueReader& in) {
  // Eight U64 and six U32 values per volume precede its folders.
  constexpr std::size_t kVolumeBytes = 8 * 8 + 4 * 6;
  std::vector<ExfatFoundPartition> partitions(static_cast<std::size_t>(in.Count(in.U64(), kVolumeBytes, "volumes")));
  for (ExfatFoundPartition& partition : partitions) {
    ExfatVolume& v = partition.fs.volume;
    v.start_sector = in.U64();
    v.end_sector = in.U64();
    ExfatGeometry& g = v.geometry;
    g.fat_start = in.U64();
    g.fat_sectors = in.U64();
    g.heap_start = in.U64();
    g.sectors_per_cluster = in.U32();
    g.cluster_count = in.U32();
    g.root_cluster = in.U32();
    // active_fat is written as a U32 but held in 8 bits.
    g.active_fat = static_cast<std::uint8_t>(in.U32());
    ExfatProvenance& how = partition.how;
    const std::uint32_t origin = in.U32();
    if (origin > static_cast<std::uint32_t>(ExfatFoundOrigin::kInferred))
      throw LogFormatError("A volume's origin is unknown.\n\n");
    how.origin = static_cast<ExfatFoundOrigin>(origin);
    how.boot_sector = in.U64();
    const std::uint32_t flags = in.U32();
    how.checksum_ok = (flags & 1u) != 0;
    how.fat_located = (flags & 2u) != 0;
    how.confirmed = static_cast<std::size_t>(in.U64());
    // The folders are sized once before the loop, so `folder` stays valid while children are
    // appended to the parents' lists.
    partition.folders.resize(static_cast<std::size_t>(in.Count(in.U64(), kFolderBytes, "folders")));
    for (std::size_t at = 0; at < partition.folders.size(); ++at) {
      ExfatFoundFolder& folder = partition.folders[at];
      folder.name = in.Text();
      folder.self = in.U32();
      const std::uint64_t parent = in.U64();
      if (parent != kNoParent) {
        // A parent is always listed before its folders: anything else would make a cycle.
        if (parent >= at) throw LogFormatError("A folder's parent is not a folder before it.\n\n");
        folder.parent = static_cast<std::size_t>(parent);
        // The parent's index is below `at`, so the parent has already been read and can take this
        // index as a child.
        partition.folders[folder.parent.value()].folders.push_back(at);
      }
      const std::uint32_t folder_flags = in.U32();
      folder.root = (folder_flags & kRoot) != 0;
      folder.lost = (folder_flags & kLost) != 0;
      folder.deleted = (folder_flags & kDeleted) != 0;
      if ((folder_flags & kHasEntry) != 0) folder.entry = ReadEntry(in);
      folder.directory = ReadExtents(in);
      // As with runs, the file count goes through Count before the files are read one by one with
      // ReadEntry.
      folder.files.resize(static_cast<std::size_t>(in.Count(in.U64(), kEntryBytes, "files")));
      for (ExfatEntry& file : folder.files) file = ReadEntry(in);
    }
  }
  return partitions;
}

}  // namespace pellora
