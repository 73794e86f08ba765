/*
 * Reads a partition's boot sector to work out where its file system keeps its structures: the
 * FATs, root directory, cluster 0 and MFT, in the FileSystemParams fields. The file system kind
 * comes from the partition entry. ComputePartitionParams clears the output and dispatches on that
 * kind. FAT16 and FAT32 read through a Reader on the low 32 bits of the start sector. NTFS falls
 * back between its primary and backup boot sectors through NtfsBootCopies. exFAT reads its boot
 * region directly from the sector access. Every path returns false before writing any field when a
 * signature, cluster size or record size does not check, so a failure leaves the output cleared.
 */
#include "recognition/compute_partition_params.hpp"

#include <array>
#include <cstddef>

#include "common/byte_reader.hpp"
#include "recognition/exfat_boot_sector.hpp"
#include "storage/boot_signature.hpp"
#include "storage/sector_access.hpp"
#include "storage/zeroed_reads.hpp"

namespace pellora {

namespace {

using Sector = SectorBytes;

// FAT's first byte must be this media descriptor; both FAT paths look for it at start + reserved +
// per_fat, the first sector of the second FAT, which also confirms the reserved and FAT sizes read
// from the boot sector.
constexpr std::byte kMediaByte{0xF8};
// FAT32 keeps a backup boot sector this many sectors into the partition; it is read when the
// primary lacks its signature or its fields fail the checks.
constexpr std::uint32_t kFatBackupOffset = 6;

// Binds the sector access to one path so the compute functions read by sector number alone; the
// path is held by reference, so the string must outlive the Reader.
class Reader {
 public:
  Reader(SectorAccess& sectors, const std::string& path) : sectors_(sectors), path_(path) {}
  Sector Read(std::uint64_t sector) { return ReadSectorOrZeros(sectors_, path_, sector); }

 private:
  SectorAccess& sectors_;
  const std::string& path_;
};

// Accepts 1, 2, 4 up to 128: zero fails, and so does any value with more than one bit set, e.g. 96
// & 95 = 64.
bool ClusterSizeValid(std::uint32_t sectors_per_cluster) {
  return sectors_per_cluster != 0 && sectors_per_cluster <= 128 &&
         (sectors_per_cluster & (sectors_per_cluster - 1)) == 0;
}

// FAT arithmetic runs on the low 32 bits of the start, as the FAT engines address sectors.
bool ComputeFat16(Reader& reader, std::uint32_t start, FileSystemParams& out) {
  const Sector boot = reader.Read(start);
  if (!HasBootSignature(boot)) return false;
  const std::uint32_t per_cluster = Le8(boot, 0x0D);
  const std::uint32_t reserved = Le16(boot, 0x0E);
  const std::uint32_t root_entries = Le16(boot, 0x11);
  const std::uint32_t per_fat = Le16(boot, 0x16);
  // Without a cluster size no cluster can be placed, and one that is not a power of two up to 128
  // places them wrongly (every file would read as something else).
  if (!ClusterSizeValid(per_cluster)) return false;
  if (reader.Read(std::uint32_t{start + reserved + per_fat})[0] != kMediaByte) return false;
  out.FatSectors = per_fat;
  out.SectorsPerCluster = per_cluster;
  // Root entries are 32 bytes, 16 to a 512-byte sector: 512 entries take 32 sectors.
  out.RootSec = root_entries / 16;
  out.ReserveSecStart = reserved;
  out.RootStartSec = start + 2 * per_fat + reserved;
  // Data begins with cluster 2 after the reserved sectors, two FATs and the root, so two clusters
  // are taken back: start 63, reserved 1, 245 per FAT, 32 root sectors and 64 per cluster give
  // 458, placing cluster 2 at 586.
  out.Cluster0Start = std::uint32_t{start + 2 * per_fat + out.RootSec + reserved - 2 * per_cluster};
  out.firstFAT = start + reserved;
  out.secondFAT = out.firstFAT + per_fat;
  out.ParamsFileSystemName = FileSystemKind::kFat16;
  return true;
}

bool ComputeFat32(Reader& reader, std::uint32_t start, FileSystemParams& out) {
  Sector boot = reader.Read(start);
  if (!HasBootSignature(boot)) {
    boot = reader.Read(std::uint32_t{start + kFatBackupOffset});
    if (!HasBootSignature(boot)) return false;
  }
  std::uint32_t per_cluster = 0, reserved = 0, per_fat = 0, root_cluster = 0;
  // Reads the fields from one copy and reports whether they check; when the first call fails, the
  // second call overwrites every field.
  auto take = [&](const Sector& from) {
    per_cluster = Le8(from, 0x0D);
    reserved = Le16(from, 0x0E);
    per_fat = Le32(from, 0x24);
    root_cluster = Le32(from, 0x2C);
    return ClusterSizeValid(per_cluster) && reader.Read(std::uint32_t{start + reserved + per_fat})[0] == kMediaByte;
  };
  if (!take(boot) && !take(reader.Read(std::uint32_t{start + kFatBackupOffset}))) return false;
  out.FatSectors = per_fat;
  out.SectorsPerCluster = per_cluster;
  out.RootSec = 0;
  // FAT32's root directory is a cluster chain, so this holds the root's cluster number from offset
  // 0x2C, not a sector.
  out.RootStartSec = root_cluster;
  out.ReserveSecStart = reserved;
  out.Cluster0Start = std::uint32_t{start + 2 * per_fat + reserved - 2 * per_cluster};
  out.firstFAT = start + reserved;
  out.secondFAT = out.firstFAT + per_fat;
  out.ParamsFileSystemName = FileSystemKind::kFat32;
  return true;
}

// Tracks which NTFS boot sector is in use, the partition's first sector or the backup in its last,
// so ComputeNtfs can fall back check by check; an end of 0 gives an empty Sector in place of the
// backup.
class NtfsBootCopies {
 public:
  NtfsBootCopies(Reader& reader, std::uint64_t start, std::uint64_t end) : reader_(reader), start_(start), end_(end) {}

  // The primary, else the backup in the partition's last sector.
  bool Open() {
    current_ = reader_.Read(start_);
    on_backup_ = false;
    if (HasBootSignature(current_)) return true;
    if (end_ == 0) return false;
    current_ = reader_.Read(end_ - 1);
    on_backup_ = true;
    return HasBootSignature(current_);
  }
  const Sector& Current() const { return current_; }
  // Switches to the other copy.
  const Sector& SwitchCopy() {
    on_backup_ = !on_backup_;
    current_ = on_backup_ ? (end_ == 0 ? Sector{} : reader_.Read(end_ - 1)) : reader_.Read(start_);
    return current_;
  }
  Sector OtherCopy() {
    if (on_backup_) return reader_.Read(start_);
    return end_ == 0 ? Sector{} : reader_.Read(end_ - 1);
  }

 private:
  Reader& reader_;
  std::uint64_t start_;
  std::uint64_t end_;
  Sector current_{};
  bool on_backup_ = false;
};

// The field is read as 32 bits: 0xF6 maps to 2 sectors, any other value counts clusters per
// record, so stray high bytes give a size MftRecordSizeValid rejects.
std::uint32_t SectorsPerMftRecord(const Sector& boot, std::uint32_t per_cluster) {
  const std::uint32_t value = Le32(boot, 0x40);
  return value == 0xF6 ? 2 : value * per_cluster;
}

bool MftRecordSizeValid(std::uint32_t sectors) { return sectors == 2 || sectors == 4 || sectors == 6 || sectors == 8; }

// The first sector of the MFT (or its mirror) from the cluster number at offset, when it holds a
// FILE record; else from the other copy's number; else 0.
std::uint64_t LocateMft(Reader& reader, NtfsBootCopies& copies, std::uint64_t start, std::uint32_t per_cluster,
                        std::size_t offset) {
  // The current copy's cluster number is tried first; a location counts only when the sector read
  // there starts with "FILE".
  for (const Sector& boot : {copies.Current(), copies.OtherCopy()}) {
    const std::uint64_t sector = start + Le64(boot, offset) * per_cluster;
    if (BytesEqual(reader.Read(sector), 0, "FILE")) return sector;
  }
  return 0;
}

bool ComputeNtfs(Reader& reader, const PartitionParams& params, FileSystemParams& out,
                 const std::function<void()>& on_missing) {
  const std::uint64_t start = params.StartSector;
  NtfsBootCopies copies(reader, start, params.EndSector);
  if (!copies.Open()) {
    // The callback runs only when neither boot copy carries the signature, not on the later
    // failures.
    if (on_missing) on_missing();
    return false;
  }
  std::uint32_t per_cluster = Le8(copies.Current(), 0x0D);
  if (!ClusterSizeValid(per_cluster)) {
    per_cluster = Le8(copies.SwitchCopy(), 0x0D);
    if (!ClusterSizeValid(per_cluster)) return false;
  }
  std::uint32_t per_record = SectorsPerMftRecord(copies.Current(), per_cluster);
  // A bad record size moves to the other copy and takes the cluster size from it too, since the
  // record size is computed from it.
  if (!MftRecordSizeValid(per_record)) {
    per_cluster = Le8(copies.SwitchCopy(), 0x0D);
    if (!ClusterSizeValid(per_cluster)) return false;
    per_record = SectorsPerMftRecord(copies.Current(), per_cluster);
    if (!MftRecordSizeValid(per_record)) return false;
  }
  const std::uint64_t mft = LocateMft(reader, copies, start, per_cluster, 0x30);
  const std::uint64_t mirror = LocateMft(reader, copies, start, per_cluster, 0x38);
  // One of the MFT and its mirror is enough; the one not found stays 0.
  if (mft == 0 && mirror == 0) return false;
  const std::uint32_t index_value = Le32(copies.Current(), 0x44);
  // 0xF4 maps to 8 sectors; other values count clusters per index record, as for MFT records.
  out.SectorsPerIndexRecord = index_value == 0xF4 ? 8 : index_value * per_cluster;
  out.SectorsPerCluster = per_cluster;
  // NTFS numbers clusters from the partition's first sector, so cluster 0 is the start itself.
  out.Cluster0Start = start;
  out.MftStart = mft;
  out.MftMirrStart = mirror;
  out.SectorsPerMftRecord = per_record;
  out.ParamsFileSystemName = FileSystemKind::kNtfs;
  return true;
}

// exFAT in the FAT fields: the FATs, the root directory's first cluster and cluster 0 of the heap.
// A 4 KiB-sector volume is addressed in 512-byte sectors like every other.
bool ComputeExfat(SectorAccess& sectors, const std::string& path, std::uint64_t start, FileSystemParams& out) {
  // The callback gets sectors relative to the partition start and turns the buffer's byte length
  // into a count of kSectorSize sectors.
  const auto region = ReadExfatBootRegion([&](std::uint64_t sector, std::span<std::byte> buffer) {
    return static_cast<bool>(
        sectors.ReadSectors(static_cast<std::uint32_t>(buffer.size() / kSectorSize), path, start + sector, buffer));
  });
  if (!region) return false;
  const ExfatBootSector& b = region->boot;
  const std::uint64_t scale = b.Scale();
  // A scale of 8 with a shift of 3 gives 64 sectors of 512 bytes per cluster.
  const std::uint64_t per_cluster = scale << b.sectors_per_cluster_shift;
  out.FatSectors = static_cast<std::uint32_t>(std::min<std::uint64_t>(b.fat_length * scale, UINT32_MAX));
  out.SectorsPerCluster = static_cast<std::uint32_t>(per_cluster);
  out.RootSec = 0;
  out.RootStartSec = b.root_cluster;
  out.ReserveSecStart = static_cast<std::uint32_t>(std::min<std::uint64_t>(b.fat_offset * scale, UINT32_MAX));
  // The heap begins with cluster 2, so two clusters are taken back, as for FAT.
  out.Cluster0Start = start + b.cluster_heap_offset * scale - 2 * per_cluster;
  out.firstFAT = static_cast<std::uint32_t>(start + b.fat_offset * scale);
  // A volume with one FAT gets 0 here.
  out.secondFAT = b.number_of_fats == 2 ? static_cast<std::uint32_t>(out.firstFAT + out.FatSectors) : 0;
  out.ParamsFileSystemName = FileSystemKind::kExfat;
  return true;
}

}  // namespace

bool ComputePartitionParams(SectorAccess& sectors, const std::string& path, const PartitionParams& params,
                            FileSystemParams& working, const std::function<void()>& on_ntfs_missing) {
  // Cleared first so a failed path leaves no values from an earlier partition.
  working = FileSystemParams{};
  Reader reader(sectors, path);
  // Truncated once for both FAT paths; NTFS and exFAT keep the full 64-bit start.
  const auto start32 = static_cast<std::uint32_t>(params.StartSector);
  if (params.FileSystemName == FileSystemKind::kFat16) return ComputeFat16(reader, start32, working);
  if (params.FileSystemName == FileSystemKind::kFat32) return ComputeFat32(reader, start32, working);
  if (params.FileSystemName == FileSystemKind::kNtfs) return ComputeNtfs(reader, params, working, on_ntfs_missing);
  if (params.FileSystemName == FileSystemKind::kExfat) return ComputeExfat(sectors, path, params.StartSector, working);
  return false;
}

}  // namespace pellora
