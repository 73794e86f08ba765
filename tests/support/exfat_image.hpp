// exFAT volumes for tests: the fixtures made by real tools, and small volumes built byte by byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "exfat/file_system.hpp"
#include "exfat/folder_tree.hpp"
#include "exfat/volume_walk.hpp"
#include "support/fls_oracle.hpp"
#include "support/memory_disk.hpp"

namespace pellora::test {

// The images of tests/fixtures/make-exfat-fixtures, unpacked: "exfat-card.img" (an MBR disk with
// its exFAT partition at sector 32768), "exfat-superfloppy.img", "exfat-backup-boot.img" and
// "exfat-4k-sectors.img".
inline std::filesystem::path ExfatFixture(std::string_view name) {
  return std::filesystem::path(PELLORA_EXFAT_FIXTURES) / name;
}
inline constexpr std::uint64_t kExfatCardPartitionStart = 32768;

// A photo of an image of fixtures/make-exfat-photo-fixture as The Sleuth Kit saw it before it was
// deleted or its card formatted (CARD.truth).
struct ExfatTruePhoto {
  std::string name;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> runs;  // offset and length on the image
  std::string bytes;
};
std::vector<ExfatTruePhoto> ExfatTruePhotos(std::string_view card = "exfat-photos-128k");
// The exFAT sample card of scripts/make-exfat-sample-card, unpacked: its partition at sector 8192.
inline std::filesystem::path ExfatSampleCard() { return PELLORA_EXFAT_SAMPLE_CARD; }
inline constexpr std::uint64_t kExfatSampleCardPartitionStart = 8192;

// A medium with an exFAT volume on it, opened as the engine opens one.
class ExfatDisk {
 public:
  explicit ExfatDisk(std::vector<std::byte> bytes) : disk_(std::move(bytes)) {}
  explicit ExfatDisk(const std::filesystem::path& image) : disk_(image) {}

  // The volume from start to end (0: the medium's end); nullopt when no boot region is found.
  std::optional<ExfatVolume> Volume(std::uint64_t start = 0, std::uint64_t end = 0, ExfatBootRegion* region = nullptr);
  // The same, opened with its bitmap and up-case table; the volume must be found.
  ExfatFileSystem FileSystem(std::uint64_t start = 0, std::uint64_t end = 0);
  TestDisk& Disk() { return disk_; }

 private:
  TestDisk disk_;
};

// Every file and folder a walk reaches, by its path below the root ("DCIM/100PELLO/IMG_0001.JPG"),
// in the form of the fls oracle, and the entries themselves.
struct WalkedTree {
  FoundTree found;
  std::map<std::string, ExfatEntry> entries;
  ExfatWalk walk;
};
WalkedTree WalkTree(const ExfatFileSystem& fs);

// A volume's folders and files by path: below its root as fls gives them, below a top lost folder
// by that folder's name ("DIR1/100PELLO/IMG_0001.JPG").
struct FoundPaths {
  FoundTree found;
  std::map<std::string, ExfatEntry> files;
  std::map<std::string, const ExfatFoundFolder*> folders;
};
FoundPaths PathsOf(const ExfatFoundPartition& partition);

// A file's bytes as CopyExfatFile hands them over; nullopt when the copy does not complete.
std::optional<std::string> ExfatFileBytes(const ExfatVolume& volume, const ExfatEntry& entry);

// fls's inode numbers by path, for icat.
std::map<std::string, std::uint64_t> FlsInodes(const std::filesystem::path& image, std::uint64_t offset = 0);
// The same from the text `fls -r -p` (or `fls -r -p -l`) printed.
std::map<std::string, std::uint64_t> FlsInodesOfListing(const std::string& listing);
std::string Icat(const std::filesystem::path& image, std::uint64_t offset, std::uint64_t inode);

// What an entry set written by ExfatVolumeBuilder holds.
struct EntrySetShape {
  std::u16string name = u"FILE.TXT";
  std::uint16_t attributes = 0x20;
  bool deleted = false;
  std::uint8_t flags = 0x03;  // AllocationPossible | NoFatChain
  std::uint32_t first_cluster = 0;
  std::uint64_t data_length = 0;
  std::optional<std::uint64_t> valid_data_length;  // data_length when not given
  std::optional<std::uint8_t> name_length;         // the name's length when not given
  std::optional<std::uint8_t> secondary_count;     // 1 + the name entries when not given
  std::uint32_t modified = 0x5CE15000;             // 2026-07-01 10:00:00
  std::uint8_t modified_ten_ms = 0;
  std::uint8_t modified_utc_offset = 0;
};

// A small exFAT volume in memory: 512-byte sectors, 4 KiB clusters (8 sectors), 64 clusters from
// sector 32, one FAT at sector 24; the bitmap in cluster 2, an up-case table (a to z) in cluster 3,
// the root directory in cluster 4 with its label, bitmap and up-case entries in slots 0 to 2. Both
// boot regions carry matching checksums.
class ExfatVolumeBuilder {
 public:
  static constexpr std::uint32_t kClusterCount = 64;
  static constexpr std::uint32_t kSectorsPerCluster = 8;
  static constexpr std::uint32_t kHeapSector = 32;
  static constexpr std::uint32_t kFatSector = 24;
  static constexpr std::uint32_t kRootCluster = 4;
  static constexpr std::size_t kFirstFreeRootSlot = 3;

  ExfatVolumeBuilder();

  std::uint64_t ClusterOffset(std::uint32_t cluster) const {
    return (kHeapSector + std::uint64_t{cluster - 2} * kSectorsPerCluster) * 512;
  }
  void Fat(std::uint32_t cluster, std::uint32_t value);
  void Allocate(std::uint32_t first, std::uint32_t count = 1, bool in_use = true);
  // Writes a set at a slot of a directory cluster (slots may run on into the next cluster);
  // returns the slot after it.
  std::size_t PutSet(std::uint32_t cluster, std::size_t slot, const EntrySetShape& shape);
  // Fills a cluster with bytes that tell where they stand.
  void Fill(std::uint32_t cluster, std::uint8_t seed);
  // A field of the main boot sector, with its region's checksum made again unless told not to.
  void Boot(std::size_t offset, std::uint64_t value, int width, bool checksum = true);
  void Put(std::uint64_t offset, std::uint64_t value, int width) { PutLe(bytes_, offset, value, width); }
  // Writes both regions' checksum sectors from their sectors 0..10.
  void Checksums();

  std::vector<std::byte>& Bytes() { return bytes_; }
  std::uint64_t Sectors() const { return bytes_.size() / 512; }

 private:
  void Region(std::uint64_t first_sector);
  std::vector<std::byte> bytes_;
};

}  // namespace pellora::test
