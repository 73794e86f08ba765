// exFAT fixtures and byte-built volumes for the engine tests.
#include "support/exfat_image.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "exfat/file_content.hpp"
#include "exfat/upcase_table.hpp"
#include "recognition/exfat_boot_sector.hpp"
#include "support/fat_image.hpp"
#include "support/temp_dir.hpp"

namespace pellora::test {

// Reads the card image whole, then a truth file of whitespace-separated records: name, length, a
// hash field and comma-separated offset+length runs. Each photo's bytes are its runs' image bytes
// joined in order.
std::vector<ExfatTruePhoto> ExfatTruePhotos(std::string_view card) {
  const std::string medium = ReadFile(ExfatFixture(std::string(card) + ".img"));
  std::istringstream lines(
      ReadFile(std::filesystem::path(PELLORA_SOURCE_DIR) / "tests/fixtures/exfat" / (std::string(card) + ".truth")));
  std::vector<ExfatTruePhoto> photos;
  std::string name, sha, runs;
  std::uint64_t length = 0;
  // Reading stops at the first record that does not parse as four fields, for example one with a
  // non-numeric length.
  while (lines >> name >> length >> sha >> runs) {
    ExfatTruePhoto photo{name, {}, {}};
    std::istringstream each(runs);
    for (std::string run; std::getline(each, run, ',');) {
      const std::size_t plus = run.find('+');
      // A run such as "4096+1000" becomes offset 4096 and length 1000.
      photo.runs.emplace_back(std::stoull(run.substr(0, plus)), std::stoull(run.substr(plus + 1)));
      // A run that overhangs the image's end yields only the bytes up to that end.
      photo.bytes += medium.substr(photo.runs.back().first, photo.runs.back().second);
    }
    // Trims any surplus from the last run, or pads with zero bytes when the runs fall short of
    // length.
    photo.bytes.resize(length);
    photos.push_back(std::move(photo));
  }
  return photos;
}

std::optional<ExfatVolume> ExfatDisk::Volume(std::uint64_t start, std::uint64_t end, ExfatBootRegion* region) {
  // An end of 0 means the whole medium: its size in 512-byte sectors, or 0 when the device cannot
  // be opened.
  if (end == 0) {
    const auto device = disk_.Sectors().OpenDevice(disk_.Path());
    end = device ? device->SizeBytes() / 512 : 0;
  }
  return OpenExfatVolume(disk_.Sectors(), disk_.Path(), start, end, region);
}

ExfatFileSystem ExfatDisk::FileSystem(std::uint64_t start, std::uint64_t end) {
  auto volume = Volume(start, end);
  // A missing volume fails the test, but the function still returns a file system, opened on a
  // default ExfatVolume.
  EXPECT_TRUE(volume) << "no exFAT boot region at " << start;
  return OpenExfatFileSystem(volume.value_or(ExfatVolume{}));
}

// Walks from the root into a fresh partition, then names each folder by prefixing its parent's
// path. This needs each folder's parent to come earlier in folders. The root has no parent, so it
// keeps an empty prefix and gets no entry of its own.
WalkedTree WalkTree(const ExfatFileSystem& fs) {
  WalkedTree tree;
  ExfatFoundPartition partition;
  partition.fs = fs;
  tree.walk = WalkFromRoot(partition, partition.fs.root, LiveLister(partition.fs), true);
  std::vector<std::string> prefix(partition.folders.size());
  for (std::size_t i = 0; i < partition.folders.size(); ++i) {
    const ExfatFoundFolder& folder = partition.folders[i];
    if (folder.parent) {
      const std::string path = prefix[*folder.parent] + folder.name;
      prefix[i] = path + "/";
      // Folders record size 0; files record their data length, and both record the deleted flag.
      tree.found[path] = {true, 0, folder.entry->set.deleted};
      tree.entries[path] = *folder.entry;
    }
    for (const ExfatEntry& e : folder.files) {
      const std::string path = prefix[i] + e.set.name;
      tree.found[path] = {false, e.set.data_length, e.set.deleted};
      tree.entries[path] = e;
    }
  }
  return tree;
}

// Unlike WalkTree, this joins paths with '/' only between parts. A parentless folder other than
// the root starts its paths with its own name. The root is left out of found and folders, and its
// files sit at bare names.
FoundPaths PathsOf(const ExfatFoundPartition& partition) {
  FoundPaths paths;
  std::vector<std::string> path_of(partition.folders.size());
  for (std::size_t i = 0; i < partition.folders.size(); ++i) {
    const ExfatFoundFolder& folder = partition.folders[i];
    if (folder.parent) {
      const std::string& above = path_of[*folder.parent];
      path_of[i] = above.empty() ? folder.name : above + "/" + folder.name;
    } else {
      path_of[i] = folder.root ? "" : folder.name;
    }
    if (!folder.root) {
      paths.found[path_of[i]] = {true, 0, folder.deleted};
      // The pointer points into partition.folders, so it stays valid only while partition lives
      // and its folders vector is unchanged.
      paths.folders[path_of[i]] = &folder;
    }
    for (const ExfatEntry& file : folder.files) {
      const std::string path = path_of[i].empty() ? file.set.name : path_of[i] + "/" + file.set.name;
      paths.found[path] = {false, file.set.data_length, file.set.deleted};
      paths.files[path] = file;
    }
  }
  return paths;
}

std::optional<std::string> ExfatFileBytes(const ExfatVolume& volume, const ExfatEntry& entry) {
  std::string bytes;
  // The callback appends each part and returns true to keep the copy going.
  const CopyEnd end = CopyExfatFile(volume, entry, [&](std::span<const std::byte> part) {
    bytes.append(reinterpret_cast<const char*>(part.data()), part.size());
    return true;
  });
  // A copy that does not complete gives nullopt, not the bytes gathered so far.
  if (end != CopyEnd::kComplete) return std::nullopt;
  return bytes;
}

std::map<std::string, std::uint64_t> FlsInodes(const std::filesystem::path& image, std::uint64_t offset) {
  // -r recurses, -p prints full paths and -o gives the partition's sector offset. The image path
  // is wrapped in single quotes for the shell.
  return FlsInodesOfListing(Shell("fls -r -p -o " + std::to_string(offset) + " '" + image.string() + "'"));
}

std::map<std::string, std::uint64_t> FlsInodesOfListing(const std::string& listing) {
  std::map<std::string, std::uint64_t> inodes;
  std::istringstream lines(listing);
  for (std::string line; std::getline(lines, line);) {
    // "r/r * 4105:\tDCIM/100PELLO/IMG_0003.JPG", with more fields after another tab from fls -l
    const std::size_t tab = line.find('\t');
    // colon is the last ':' at or before the tab, and space is the last blank before that colon.
    // The number between them is the inode, 4105 in the example.
    const std::size_t colon = line.rfind(':', tab);
    const std::size_t space = line.rfind(' ', colon);
    // Lines that lack a tab, a colon or a blank are skipped.
    if (tab == std::string::npos || colon == std::string::npos || space == std::string::npos) continue;
    // With fls -l the path ends at the next tab; in plain output it runs to the line's end.
    const std::size_t end = line.find('\t', tab + 1);
    inodes[line.substr(tab + 1, end == std::string::npos ? std::string::npos : end - tab - 1)] =
        std::stoull(line.substr(space + 1, colon - space - 1));
  }
  return inodes;
}

std::string Icat(const std::filesystem::path& image, std::uint64_t offset, std::uint64_t inode) {
  // The inode's contents go to stdout, which Shell returns; the path is quoted as in FlsInodes.
  return Shell("icat -o " + std::to_string(offset) + " '" + image.string() + "' " + std::to_string(inode));
}

namespace {

// The bitmap, up-case table and root directory take clusters 2, 3 and 4, the first clusters of the
// heap.
constexpr std::uint32_t kBitmapCluster = 2;
constexpr std::uint32_t kUpcaseCluster = 3;
constexpr std::size_t kEntry = 32;

std::vector<std::byte> UpcaseBytes() {
  // Code points 0..0x60 map to themselves, then a..z to A..Z; the rest map to themselves.
  std::vector<std::byte> table(4 + 26 * 2);
  // 0xFFFF opens a compressed identity run, and the run's length, 0x61, follows it.
  PutLe(table, 0, 0xFFFF, 2);
  PutLe(table, 2, 0x61, 2);
  // Entries for 0x61..0x7A map a..z to A..Z, which makes the table 56 bytes long.
  for (std::size_t i = 0; i < 26; ++i) PutLe(table, 4 + 2 * i, 'A' + i, 2);
  return table;
}

}  // namespace

// The image is 32 sectors before the heap plus 64 clusters of 8 sectors: 544 sectors, or 278528
// bytes. The constructor writes both boot regions, FAT entries 0 and 1, clusters 2..4 as
// one-cluster chains in use, and the root's system entries. It writes the checksums last because
// they cover the boot-region fields written before them.
ExfatVolumeBuilder::ExfatVolumeBuilder() : bytes_((kHeapSector + kClusterCount * kSectorsPerCluster) * 512) {
  Region(0);
  Region(12);
  Fat(0, 0xFFFFFFF8);
  Fat(1, 0xFFFFFFFF);
  for (std::uint32_t c : {kBitmapCluster, kUpcaseCluster, kRootCluster}) {
    Fat(c, 0xFFFFFFFF);
    Allocate(c);
  }
  const auto upcase = UpcaseBytes();
  std::copy(upcase.begin(), upcase.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(ClusterOffset(kUpcaseCluster)));
  const std::uint64_t root = ClusterOffset(kRootCluster);
  // Volume label entry: type 0x83, a length of 4 characters, then UTF-16 "TEST".
  Put(root, 0x83, 1);
  Put(root + 1, 4, 1);
  PutText(bytes_, root + 2, std::string("T\0E\0S\0T\0", 8));
  // Bitmap entry: its cluster, then its length in bytes, one bit per cluster rounded up, (64 + 7)
  // / 8 = 8.
  Put(root + kEntry, 0x81, 1);
  Put(root + kEntry + 20, kBitmapCluster, 4);
  Put(root + kEntry + 24, (kClusterCount + 7) / 8, 8);
  // Up-case entry, carrying the checksum of the table copied above.
  Put(root + 2 * kEntry, 0x82, 1);
  Put(root + 2 * kEntry + 4, UpcaseTableChecksum(upcase), 4);
  Put(root + 2 * kEntry + 20, kUpcaseCluster, 4);
  Put(root + 2 * kEntry + 24, upcase.size(), 8);
  Checksums();
}

// Lays out a boot sector at first_sector. It holds jump code, the name, volume length, FAT offset
// and length (24 and 8), heap offset, cluster count and root cluster. It also holds revision 1.00,
// shifts 9 and 3 for 512-byte sectors and 8-sector clusters, and one FAT. The eight sectors after
// it get only the 0xAA55 signature.
void ExfatVolumeBuilder::Region(std::uint64_t first_sector) {
  const std::uint64_t at = first_sector * 512;
  PutLe(bytes_, at, 0x9076EB, 3);
  PutText(bytes_, at + 3, "EXFAT   ");
  // Sectors() reads bytes_.size(), so bytes_ must be sized before Region runs.
  PutLe(bytes_, at + 72, Sectors(), 8);
  PutLe(bytes_, at + 80, kFatSector, 4);
  PutLe(bytes_, at + 84, kHeapSector - kFatSector, 4);
  PutLe(bytes_, at + 88, kHeapSector, 4);
  PutLe(bytes_, at + 92, kClusterCount, 4);
  PutLe(bytes_, at + 96, kRootCluster, 4);
  PutLe(bytes_, at + 104, 0x0100, 2);
  PutLe(bytes_, at + 108, 9, 1);
  PutLe(bytes_, at + 109, 3, 1);
  PutLe(bytes_, at + 110, 1, 1);
  PutLe(bytes_, at + 510, 0xAA55, 2);
  for (std::uint64_t s = 1; s <= 8; ++s) PutLe(bytes_, at + s * 512 + 510, 0xAA55, 2);
}

void ExfatVolumeBuilder::Checksums() {
  // The main region starts at sector 0 and the backup at 12. Sector 11 of each region repeats its
  // 4-byte sum 128 times.
  for (const std::uint64_t region : {0u, 12u}) {
    const std::uint64_t at = region * 512;
    const std::uint32_t sum = ExfatBootChecksum(std::span<const std::byte>(bytes_).subspan(at, 11 * 512), 512);
    for (std::size_t i = 0; i < 512; i += 4) PutLe(bytes_, at + 11 * 512 + i, sum, 4);
  }
}

// Only the main region's checksum is redone. The backup at sector 12 keeps its old checksum, so
// the two regions can come to differ.
void ExfatVolumeBuilder::Boot(std::size_t offset, std::uint64_t value, int width, bool checksum) {
  PutLe(bytes_, offset, value, width);
  if (!checksum) return;
  const std::uint32_t sum = ExfatBootChecksum(std::span<const std::byte>(bytes_).first(11 * 512), 512);
  for (std::size_t i = 0; i < 512; i += 4) PutLe(bytes_, 11 * 512 + i, sum, 4);
}

void ExfatVolumeBuilder::Fat(std::uint32_t cluster, std::uint32_t value) {
  // Each FAT entry is four bytes: cluster c's entry sits at byte 24 * 512 + 4c.
  Put(std::uint64_t{kFatSector} * 512 + std::uint64_t{cluster} * 4, value, 4);
}

void ExfatVolumeBuilder::Allocate(std::uint32_t first, std::uint32_t count, bool in_use) {
  const std::uint64_t bitmap = ClusterOffset(kBitmapCluster);
  for (std::uint32_t c = first; c < first + count; ++c) {
    // Bit 0 of the bitmap stands for cluster 2. For example, cluster 12 is bit 10, in byte 1 with
    // mask 0x04.
    const std::uint64_t bit = c - 2;
    // at() throws only past the image's end, not past the bitmap's cluster.
    auto& byte = bytes_.at(bitmap + bit / 8);
    const auto mask = static_cast<std::byte>(1u << (bit % 8));
    byte = in_use ? (byte | mask) : (byte & ~mask);
  }
}

std::size_t ExfatVolumeBuilder::PutSet(std::uint32_t cluster, std::size_t slot, const EntrySetShape& shape) {
  // Each name entry holds fifteen UTF-16 units, rounded up. A 20-unit name needs 2 entries, so the
  // default secondary count is 3: the stream entry plus two name entries.
  const std::size_t name_entries = (shape.name.size() + 14) / 15;
  // An explicit secondary_count smaller than the name needs cuts the name loop short. A larger one
  // leaves zeroed entries at the end.
  const std::size_t secondary = shape.secondary_count.value_or(1 + name_entries);
  std::vector<std::byte> set((1 + secondary) * kEntry);
  PutLe(set, 0, 0x85, 1);
  PutLe(set, 1, secondary, 1);
  PutLe(set, 4, shape.attributes, 2);
  // The same timestamp goes into all three time fields.
  PutLe(set, 8, shape.modified, 4);
  PutLe(set, 12, shape.modified, 4);
  PutLe(set, 16, shape.modified, 4);
  PutLe(set, 21, shape.modified_ten_ms, 1);
  PutLe(set, 23, shape.modified_utc_offset, 1);
  // The stream extension entry, at offset 32, holds flags, name length, name hash, valid length,
  // first cluster and data length.
  PutLe(set, kEntry, 0xC0, 1);
  PutLe(set, kEntry + 1, shape.flags, 1);
  PutLe(set, kEntry + 3, shape.name_length.value_or(static_cast<std::uint8_t>(shape.name.size())), 1);
  // The hash is taken with UpcaseTable() over the full name, even when name_length gives a
  // different length.
  PutLe(set, kEntry + 4, ExfatNameHash(shape.name, UpcaseTable()), 2);
  PutLe(set, kEntry + 8, shape.valid_data_length.value_or(shape.data_length), 8);
  PutLe(set, kEntry + 20, shape.first_cluster, 4);
  PutLe(set, kEntry + 24, shape.data_length, 8);
  for (std::size_t e = 0; e < name_entries && 2 + e <= secondary; ++e) {
    PutLe(set, (2 + e) * kEntry, 0xC1, 1);
    for (std::size_t u = 0; u < 15 && e * 15 + u < shape.name.size(); ++u)
      PutLe(set, (2 + e) * kEntry + 2 + 2 * u, shape.name[e * 15 + u], 2);
  }
  // The checksum is taken before the in-use bits are cleared, so a deleted set keeps the checksum
  // of its live form.
  PutLe(set, 2, EntrySetChecksum(set), 2);
  if (shape.deleted)
    for (std::size_t e = 0; e <= secondary; ++e) set[e * kEntry] &= std::byte{0x7F};
  // Slots run on into the next cluster of the heap.
  const std::uint64_t at = ClusterOffset(cluster) + slot * kEntry;
  std::copy(set.begin(), set.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(at));
  // For example, a FILE.TXT set at slot 3 takes slots 3..5 and returns 6.
  return slot + 1 + secondary;
}

void ExfatVolumeBuilder::Fill(std::uint32_t cluster, std::uint8_t seed) {
  const std::uint64_t at = ClusterOffset(cluster);
  // Byte i of the cluster is (7i + seed) mod 256, so its value depends on both its position and
  // the seed.
  for (std::uint64_t i = 0; i < std::uint64_t{kSectorsPerCluster} * 512; ++i)
    bytes_.at(at + i) = static_cast<std::byte>((i * 7 + seed) & 0xFF);
}

}  // namespace pellora::test
