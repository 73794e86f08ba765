// Deep Search of exFAT cards after a bad day (formatted again, boot regions gone, a partition table
// gone), against what fls listed and icat read of the card before the damage.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "common/guard.hpp"
#include "exfat/file_content.hpp"
#include "exfat/volume_tree.hpp"
#include "found/exfat_volumes.hpp"
#include "search/deep_search.hpp"
#include "support/exfat_image.hpp"
#include "support/faulty_source.hpp"
#include "support/temp_dir.hpp"

namespace pellora {
namespace {

using test::ExfatFixture;
using test::kExfatCardPartitionStart;

// A Deep Search of the whole of a medium for exFAT.
struct ExfatDeep {
  explicit ExfatDeep(const std::filesystem::path& image) : disk(image) {}
  explicit ExfatDeep(std::vector<std::byte> bytes) : disk(std::move(bytes)) {}
  // The bytes read through a fault plan.
  ExfatDeep(std::vector<std::byte> bytes, std::shared_ptr<test::FaultPlan> plan)
      : disk(std::vector<std::byte>{}), path("\\\\.\\PhysicalDrive1") {
    auto shared = std::make_shared<const std::vector<std::byte>>(std::move(bytes));
    disk.Devices().AddSource(path, DeviceKind::kDisk, [shared, plan](int*) -> std::unique_ptr<Source> {
      return std::make_unique<test::FaultySource>(shared, plan);
    });
  }

  DeepSearchResult Run(std::stop_token stop = {}) {
    const auto device = disk.Sectors().OpenDevice(path);
    const std::uint64_t sectors = device ? device->SizeBytes() / 512 : 0;
    DeepSearchRequest request{path, 0, sectors, FileSystemKind::kExfat, sectors * 512, 0, {}};
    return RunDeepSearch(request, disk.Sectors(), disk.Ui(), reporter, stop);
  }

  // A found volume's place read through this disk.
  ExfatVolume Reading(const ExfatVolume& place) {
    ExfatVolume reader = place;
    reader.sectors = &disk.Sectors();
    return reader;
  }

  test::TestDisk disk;
  std::string path = disk.Path();
  ErrorReporter reporter{disk.Ui(), disk.Mode()};
};

// The exFAT volumes a Deep Search found.
const std::vector<ExfatFoundPartition>& Volumes(const DeepSearchResult& result) {
  static const std::vector<ExfatFoundPartition> kNone;
  const auto* exfat = dynamic_cast<const ExfatFoundVolumes*>(result.volumes.get());
  return exfat != nullptr ? exfat->Volumes() : kNone;
}

using Paths = test::FoundPaths;
using test::PathsOf;

std::vector<std::byte> FileBytes(const std::filesystem::path& image) {
  const std::string text = test::ReadFile(image);
  std::vector<std::byte> bytes(text.size());
  std::memcpy(bytes.data(), text.data(), text.size());
  return bytes;
}

std::string Listing(const std::string& name) {
  return test::ReadFile(std::filesystem::path(PELLORA_SOURCE_DIR) / "tests/fixtures/exfat" / name);
}

std::string Bytes(const ExfatVolume& volume, const ExfatEntry& entry) {
  std::string bytes;
  const CopyEnd end = CopyExfatFile(volume, entry, [&](std::span<const std::byte> part) {
    bytes.append(reinterpret_cast<const char*>(part.data()), part.size());
    return true;
  });
  return end == CopyEnd::kComplete ? bytes : "(copy failed)";
}

// Of the folder of 600 small files, the first and the last, those around the set that runs from
// its first cluster into its second, and those around its deleted ones.
bool WorthReading(const std::string& path) {
  if (!path.starts_with("Many/file_")) return true;
  const int number = std::stoi(path.substr(10, 3));
  return number == 1 || number == 600 || (number >= 341 && number <= 343) || (number >= 399 && number <= 421);
}

// What icat reads of a file of the intact card, read once for all the tests.
const std::string& CardIcat(std::uint64_t inode) {
  static std::map<std::uint64_t, std::string> read;
  auto [at, added] = read.try_emplace(inode);
  if (added) at->second = test::Icat(ExfatFixture("exfat-card.img"), kExfatCardPartitionStart, inode);
  return at->second;
}

TEST(ExfatDeepSearch, TheCommittedListingIsWhatFlsListsOfTheCard) {
  EXPECT_EQ(test::FlsTreeOfListing(Listing("exfat-card.fls.txt")),
            test::FlsTree(ExfatFixture("exfat-card.img"), kExfatCardPartitionStart));
}

// Every path fls listed below the root before the format, found below the lost folder that took its
// top folder ("DCIM/100PELLO/IMG_0001.JPG" as "DIR1/100PELLO/IMG_0001.JPG"), with its size and deleted mark; each top
// folder in a lost folder of its own. Returns the lost folder of each top folder.
std::map<std::string, std::string> ExpectBelowLostFolders(const test::FoundTree& fls, const test::FoundTree& found) {
  std::map<std::string, std::string> lost_name;
  for (const auto& [path, entry] : fls) {
    const std::size_t slash = path.find('/');
    if (slash == std::string::npos) continue;  // in the root the format wrote over
    const std::string top = path.substr(0, slash);
    const std::string rest = path.substr(slash);
    if (!lost_name.contains(top)) {
      for (const auto& [ours, what] : found) {
        const std::size_t cut = ours.find('/');
        if (ours.starts_with("DIR") && cut != std::string::npos && ours.substr(cut) == rest) {
          lost_name[top] = ours.substr(0, cut);
          break;
        }
      }
    }
    if (!lost_name.contains(top)) {
      ADD_FAILURE() << "no lost folder holds " << path;
      continue;
    }
    const auto hit = found.find(lost_name[top] + rest);
    if (hit == found.end()) {
      ADD_FAILURE() << path << " is not " << lost_name[top] + rest;
      continue;
    }
    EXPECT_EQ(hit->second, entry) << path;
  }
  std::set<std::string> distinct;
  for (const auto& [top, name] : lost_name) distinct.insert(name);
  EXPECT_EQ(distinct.size(), lost_name.size());
  return lost_name;
}

// A card formatted again by the camera: a new boot region, FAT, bitmap and root directory over the
// old ones, with the same geometry. The old folders below the root come back under lost folders
// named DIR1, DIR2 ..., each holding its files and folders by their names.
TEST(ExfatDeepSearch, AQuickFormattedCardGivesBackEveryFolderBelowTheRootWithItsNames) {
  const auto image = ExfatFixture("exfat-card-quick-format.img");
  ExfatDeep deep(image);
  const DeepSearchResult result = deep.Run();
  ASSERT_EQ(Volumes(result).size(), 1u);
  const ExfatFoundPartition& card = Volumes(result)[0];
  EXPECT_EQ(card.how.origin, ExfatFoundOrigin::kBootSector);
  EXPECT_EQ(card.how.boot_sector, kExfatCardPartitionStart);
  EXPECT_EQ(card.fs.label, "CAMERA");  // the new file system, empty beside the old tree
  ASSERT_FALSE(card.folders.empty());
  EXPECT_TRUE(card.folders[0].root);
  EXPECT_TRUE(card.folders[0].files.empty() && card.folders[0].folders.empty());
  const Paths found = PathsOf(card);
  // DCIM's entry was in the old root: its folder comes back as the first lost one, with its own.
  EXPECT_TRUE(found.files.contains("DIR1/100PELLO/IMG_0001.JPG"));

  const test::FoundTree fls = test::FlsTreeOfListing(Listing("exfat-card.fls.txt"));
  const auto inodes = test::FlsInodesOfListing(Listing("exfat-card.fls.txt"));
  const std::map<std::string, std::string> lost_name = ExpectBelowLostFolders(fls, found.found);
  int compared = 0;
  for (const auto& [path, entry] : fls) {
    const std::size_t slash = path.find('/');
    if (slash == std::string::npos || entry.folder || !WorthReading(path)) continue;
    const std::string top = path.substr(0, slash);
    // The format cleared the FAT that chained the fragmented files: only their first run is known.
    if (top == "Fragmented" || !lost_name.contains(top)) continue;
    const std::string ours = lost_name.at(top) + path.substr(slash);
    if (!found.files.contains(ours)) continue;  // reported above
    EXPECT_EQ(Bytes(deep.Reading(card.fs.volume), found.files.at(ours)), CardIcat(inodes.at(path))) << path;
    ++compared;
  }
  EXPECT_GT(compared, 30);
}

// Basic Search reads the same clusters of a formatted card as Deep Search, and places every folder
// as Deep Search does: by the same rules and the same assembly of lost folders. A big folder whose
// directory lies in many clusters, none next to another, stays one folder with all its files.
TEST(ExfatBasicSearch, AFormattedCardsLostFoldersAreWhatDeepSearchAndFlsBeforeTheFormatSay) {
  struct Card {
    const char* image;
    const char* listing;
    std::uint64_t start;
    std::size_t tops;  // folders in the root before the format
  };
  for (const Card card : {Card{"exfat-card-quick-format.img", "exfat-card.fls.txt", kExfatCardPartitionStart, 4},
                          Card{"exfat-many-quick-format.img", "exfat-many.fls.txt", 2048, 3}}) {
    SCOPED_TRACE(card.image);
    ExfatDeep deep(ExfatFixture(card.image));
    const DeepSearchResult result = deep.Run();
    ASSERT_EQ(Volumes(result).size(), 1u);
    const Paths deep_found = PathsOf(Volumes(result)[0]);

    const auto device = deep.disk.Sectors().OpenDevice(deep.path);
    const auto volume = OpenExfatVolume(deep.disk.Sectors(), deep.path, card.start, device->SizeBytes() / kSectorSize);
    ASSERT_TRUE(volume);
    const ExfatVolumeTree basic = BuildExfatVolumeTree(OpenExfatFileSystem(*volume));
    const Paths basic_found = PathsOf(basic.partition);

    EXPECT_EQ(basic_found.found, deep_found.found);
    for (const auto& [path, file] : deep_found.files) {
      if (basic_found.files.contains(path)) {
        EXPECT_EQ(basic_found.files.at(path).extents, file.extents) << path;
      }
    }
    const test::FoundTree fls = test::FlsTreeOfListing(Listing(card.listing));
    EXPECT_EQ(ExpectBelowLostFolders(fls, basic_found.found).size(), card.tops);
  }
}

// The files of the big folder read as they were written, every one from the clusters its entry
// names, wherever its folder's directory went on.
TEST(ExfatBasicSearch, TheFilesOfAFolderWhoseDirectoryLiesInManyClustersReadWhole) {
  ExfatDeep deep(ExfatFixture("exfat-many-quick-format.img"));
  const auto device = deep.disk.Sectors().OpenDevice(deep.path);
  const auto volume = OpenExfatVolume(deep.disk.Sectors(), deep.path, 2048, device->SizeBytes() / kSectorSize);
  ASSERT_TRUE(volume);
  const ExfatVolumeTree basic = BuildExfatVolumeTree(OpenExfatFileSystem(*volume));
  const Paths found = PathsOf(basic.partition);
  const test::FoundTree fls = test::FlsTreeOfListing(Listing("exfat-many.fls.txt"));
  const std::string many = ExpectBelowLostFolders(fls, found.found).at("Many");
  for (int i = 1; i <= 600; ++i) {
    char name[96];
    std::snprintf(name, sizeof name, "/file %03d of the many, with a name long enough for five entries.txt", i);
    std::string written;
    for (int k = 0; k < 100; ++k) {
      char line[48];
      std::snprintf(line, sizeof line, "file %03d of the many, line %04d\n", i, k);
      written += line;
    }
    ASSERT_TRUE(found.files.contains(many + name)) << name;
    EXPECT_EQ(Bytes(basic.partition.fs.volume, found.files.at(many + name)), written) << name;
  }
}

// The same card formatted with 4 KiB clusters: the boot sector found describes the new, empty file
// system; the old folders keep the places of their 32 KiB clusters and their geometry is inferred
// from them. The old root survived the new format: the whole tree comes back under its own names.
TEST(ExfatDeepSearch, ACardFormattedWithAnotherClusterSizeKeepsItsOldTreeBesideTheNewOne) {
  ExfatDeep deep(ExfatFixture("exfat-card-reformat-4k.img"));
  const DeepSearchResult result = deep.Run();
  ASSERT_EQ(Volumes(result).size(), 2u);
  const ExfatFoundPartition& fresh = Volumes(result)[0];
  EXPECT_EQ(fresh.how.origin, ExfatFoundOrigin::kBootSector);
  EXPECT_EQ(fresh.fs.volume.geometry.sectors_per_cluster, 8u);
  ASSERT_EQ(fresh.folders.size(), 1u);
  EXPECT_TRUE(fresh.folders[0].root && fresh.folders[0].files.empty());

  const ExfatFoundPartition& old = Volumes(result)[1];
  EXPECT_EQ(old.how.origin, ExfatFoundOrigin::kInferred);
  EXPECT_EQ(old.fs.volume.geometry.sectors_per_cluster, 64u);
  EXPECT_EQ(HeapSector(old.fs.volume), kExfatCardPartitionStart + 4096);
  EXPECT_FALSE(old.how.fat_located);  // the new FAT lies over the old one
  const Paths found = PathsOf(old);
  const test::FoundTree fls = test::FlsTreeOfListing(Listing("exfat-card.fls.txt"));
  test::ExpectFlsTreeFound(fls, found.found);
  const auto inodes = test::FlsInodesOfListing(Listing("exfat-card.fls.txt"));
  for (const auto& [path, entry] : fls) {
    if (entry.folder || path.starts_with("Fragmented/") || !WorthReading(path)) continue;
    EXPECT_EQ(Bytes(deep.Reading(old.fs.volume), found.files.at(path)), CardIcat(inodes.at(path))) << path;
  }
}

// The card with its MBR and both boot regions zeroed.
std::vector<std::byte> CardWithoutBootRegions() {
  std::vector<std::byte> bytes = FileBytes(ExfatFixture("exfat-card.img"));
  std::fill_n(bytes.begin(), 512, std::byte{0});
  std::fill_n(bytes.begin() + kExfatCardPartitionStart * 512, 24 * 512, std::byte{0});
  return bytes;
}

// Without its partition table and boot regions, cluster size, heap, root directory and FAT are
// found again from the directories, and every folder and file comes back as fls listed it.
TEST(ExfatDeepSearch, ACardWithoutPartitionTableAndBootRegionsComesBackWhole) {
  const auto original = ExfatFixture("exfat-card.img");
  ExfatDeep deep(CardWithoutBootRegions());
  const DeepSearchResult result = deep.Run();
  ASSERT_EQ(Volumes(result).size(), 1u);
  const ExfatFoundPartition& card = Volumes(result)[0];
  EXPECT_EQ(card.how.origin, ExfatFoundOrigin::kInferred);
  EXPECT_TRUE(card.how.fat_located);
  EXPECT_EQ(card.fs.volume.geometry.sectors_per_cluster, 64u);
  EXPECT_EQ(HeapSector(card.fs.volume), kExfatCardPartitionStart + 4096);
  EXPECT_EQ(card.fs.volume.geometry.root_cluster, 4u);
  EXPECT_TRUE(card.fs.BitmapRead());

  const Paths found = PathsOf(card);
  const test::FoundTree fls = test::FlsTreeOfListing(Listing("exfat-card.fls.txt"));
  test::ExpectFlsTreeFound(fls, found.found);
  const auto inodes = test::FlsInodesOfListing(Listing("exfat-card.fls.txt"));
  test::ExfatDisk intact(original);
  const ExfatFileSystem basic_fs = intact.FileSystem(kExfatCardPartitionStart);
  const test::WalkedTree basic = test::WalkTree(basic_fs);
  for (const auto& [path, entry] : fls) {
    if (entry.folder || !WorthReading(path)) continue;
    // icat reads a deleted file's clusters one after the other; this one's lie between another's,
    // where Basic Search of the intact card finds them.
    const std::string expected = path == "Fragmented/gone.bin"
                                     ? test::ExfatFileBytes(basic_fs.volume, basic.entries.at(path)).value_or("")
                                     : CardIcat(inodes.at(path));
    EXPECT_EQ(Bytes(deep.Reading(card.fs.volume), found.files.at(path)), expected) << path;
  }
  // What only lost folders held: "Old", whose entry a new file took, with "Trip" in it.
  EXPECT_THAT(found.found, ::testing::Contains(::testing::Key(::testing::MatchesRegex("DIR[0-9]+/Trip/day one.txt"))));
}

// Stopped when the scan has read the card's first 20 MiB (its root and most folders, not the
// second cluster of its folder of 600 files): what was found is arranged, the rest of the tree is
// read from the card where it leads, and the volume handed back reads files whatever the stop.
TEST(ExfatDeepSearch, AStoppedSearchArrangesWhatItFoundAndReadsTheRestWhereTheTreeLeads) {
  auto plan = std::make_shared<test::FaultPlan>();
  std::stop_source stop;
  plan->on_read = [&](std::uint64_t offset) {
    if (offset > (20u << 20)) stop.request_stop();
  };
  ExfatDeep deep(CardWithoutBootRegions(), plan);
  const DeepSearchResult result = deep.Run(stop.get_token());
  EXPECT_TRUE(result.stopped);
  ASSERT_EQ(Volumes(result).size(), 1u);
  const ExfatFoundPartition& card = Volumes(result)[0];
  const Paths found = PathsOf(card);
  test::ExpectFlsTreeFound(test::FlsTreeOfListing(Listing("exfat-card.fls.txt")), found.found);
  EXPECT_EQ(found.folders.at("Many")->directory.runs.size(), 2u);
  const auto inodes = test::FlsInodesOfListing(Listing("exfat-card.fls.txt"));
  EXPECT_EQ(Bytes(deep.Reading(card.fs.volume), found.files.at("Many/file_600.txt")),
            CardIcat(inodes.at("Many/file_600.txt")));
}

// Two volumes on a disk whose MBR is zeroed: each is found by its boot sectors and read with its
// own geometry, whole.
TEST(ExfatDeepSearch, TwoVolumesOnADiskWithoutPartitionTableAreEachReadWithTheirOwnGeometry) {
  const auto image = ExfatFixture("exfat-two-partitions.img");
  ExfatDeep deep(image);
  const DeepSearchResult result = deep.Run();
  ASSERT_EQ(Volumes(result).size(), 2u);
  const std::string listing = Listing("exfat-two-partitions.fls.txt");
  const std::size_t second = listing.find("== partition at 32768");
  const struct {
    std::uint64_t start;
    std::uint32_t per_cluster;
    std::string listing;
  } expected[] = {{2048, 8, listing.substr(0, second)}, {32768, 32, listing.substr(second)}};
  for (std::size_t i = 0; i < 2; ++i) {
    const ExfatFoundPartition& partition = Volumes(result)[i];
    EXPECT_EQ(partition.how.origin, ExfatFoundOrigin::kBootSector);
    EXPECT_EQ(partition.fs.volume.start_sector, expected[i].start);
    EXPECT_EQ(partition.fs.volume.geometry.sectors_per_cluster, expected[i].per_cluster);
    const Paths found = PathsOf(partition);
    const test::FoundTree fls = test::FlsTreeOfListing(expected[i].listing);
    EXPECT_EQ(found.found, fls);
    const auto inodes = test::FlsInodesOfListing(expected[i].listing);
    for (const auto& [path, file] : found.files)
      EXPECT_EQ(Bytes(deep.Reading(partition.fs.volume), file), test::Icat(image, expected[i].start, inodes.at(path)))
          << path;
  }
}

// ---- hostile and odd volumes, built entry by entry ----

using test::EntrySetShape;
using test::ExfatVolumeBuilder;

constexpr std::uint64_t kCluster = 4096;

EntrySetShape File(std::u16string name, std::uint32_t first, std::uint64_t length = 100) {
  EntrySetShape shape;
  shape.name = std::move(name);
  shape.first_cluster = first;
  shape.data_length = length;
  return shape;
}

EntrySetShape Folder(std::u16string name, std::uint32_t first, std::uint64_t length = kCluster) {
  EntrySetShape shape = File(std::move(name), first, length);
  shape.attributes = 0x10;
  return shape;
}

// A set at a slot of an absolute sector, whatever cluster the builder's own geometry puts there.
void PutAt(ExfatVolumeBuilder& b, std::uint64_t sector, const EntrySetShape& shape) {
  const std::uint64_t heap = ExfatVolumeBuilder::kHeapSector;
  const auto cluster = static_cast<std::uint32_t>((sector - heap) / ExfatVolumeBuilder::kSectorsPerCluster + 2);
  b.PutSet(cluster, (sector - heap) % ExfatVolumeBuilder::kSectorsPerCluster * 16, shape);
}

void NoBootRegions(ExfatVolumeBuilder& b) { std::fill_n(b.Bytes().begin(), 24 * 512, std::byte{0}); }

// Three directories a chain of folder entries ties together: at `heap` + (cluster - 2) x per_cluster
// for the clusters first, first + 2 and first + 4, the last holding a file.
void Chain(ExfatVolumeBuilder& b, std::uint64_t heap, std::uint32_t per_cluster, std::uint32_t first,
           std::u16string tag) {
  const auto at = [&](std::uint32_t cluster) { return heap + std::uint64_t{cluster - 2} * per_cluster; };
  PutAt(b, at(first), Folder(tag + u" one", first + 2, per_cluster * 512ull));
  PutAt(b, at(first + 2), Folder(tag + u" two", first + 4, per_cluster * 512ull));
  PutAt(b, at(first + 4), File(tag + u".txt", 50));
}

struct HostileCase {
  const char* what;
  std::function<void(ExfatVolumeBuilder&)> build;
  std::function<void(const DeepSearchResult&)> check;
};

std::set<std::string> PathSet(const ExfatFoundPartition& partition) {
  std::set<std::string> out;
  for (const auto& [path, found] : PathsOf(partition).found) out.insert(path);
  return out;
}

constexpr std::uint32_t kRoot = ExfatVolumeBuilder::kRootCluster;
constexpr std::size_t kSlot = ExfatVolumeBuilder::kFirstFreeRootSlot;

TEST(ExfatDeepSearch, HostileAndOddVolumesEndWithADecisionOrNone) {
  const HostileCase cases[] = {
      {"no boot region: cluster size, heap and root come from the folders",
       [](ExfatVolumeBuilder& b) {
         std::size_t slot = b.PutSet(kRoot, kSlot, Folder(u"A", 10));
         slot = b.PutSet(kRoot, slot, Folder(u"B", 12));
         b.PutSet(kRoot, slot, File(u"top.txt", 20));
         b.PutSet(10, 0, File(u"a.txt", 21));
         b.PutSet(12, 0, Folder(u"C", 14));
         b.PutSet(14, 0, File(u"c.txt", 22));
         NoBootRegions(b);
       },
       [](const DeepSearchResult& r) {
         ASSERT_EQ(Volumes(r).size(), 1u);
         const ExfatFoundPartition& p = Volumes(r)[0];
         EXPECT_EQ(p.how.origin, ExfatFoundOrigin::kInferred);
         EXPECT_EQ(p.how.confirmed, 3u);
         EXPECT_EQ(p.fs.volume.geometry.sectors_per_cluster, 8u);
         EXPECT_EQ(HeapSector(p.fs.volume), ExfatVolumeBuilder::kHeapSector);
         EXPECT_EQ(p.fs.volume.geometry.root_cluster, kRoot);
         EXPECT_EQ(PathSet(p), (std::set<std::string>{"A", "A/a.txt", "B", "B/C", "B/C/c.txt", "top.txt"}));
       }},
      {"lost folders that name each other",
       [](ExfatVolumeBuilder& b) {
         b.PutSet(20, 0, Folder(u"B", 22));
         b.PutSet(22, 0, Folder(u"A", 20));
       },
       [](const DeepSearchResult& r) {
         ASSERT_EQ(Volumes(r).size(), 1u);
         EXPECT_EQ(PathSet(Volumes(r)[0]), (std::set<std::string>{"DIR1", "DIR1/B", "DIR1/B/A"}));
       }},
      {"a lost folder that names itself",
       [](ExfatVolumeBuilder& b) { b.PutSet(20, b.PutSet(20, 0, Folder(u"me again", 20)), File(u"f.txt", 30)); },
       [](const DeepSearchResult& r) {
         ASSERT_EQ(Volumes(r).size(), 1u);
         EXPECT_EQ(PathSet(Volumes(r)[0]), (std::set<std::string>{"DIR1", "DIR1/me again", "DIR1/f.txt"}));
       }},
      {"entries pointing past the heap",
       [](ExfatVolumeBuilder& b) {
         std::size_t slot = b.PutSet(kRoot, kSlot, Folder(u"far", 0xFFFFFFF0, 1ull << 40));
         slot = b.PutSet(kRoot, slot, Folder(u"zero", 0));
         b.PutSet(kRoot, slot, File(u"huge.bin", 60, 1ull << 50));
       },
       [](const DeepSearchResult& r) {
         ASSERT_EQ(Volumes(r).size(), 1u);
         const Paths found = PathsOf(Volumes(r)[0]);
         EXPECT_EQ(found.found.size(), 3u);
         EXPECT_TRUE(found.folders.at("far")->directory.runs.empty());
         EXPECT_FALSE(found.files.at("huge.bin").extents.Complete());
       }},
      {"two geometries' directories side by side (conflicting cluster sizes)",
       [](ExfatVolumeBuilder& b) {
         NoBootRegions(b);
         Chain(b, 32, 8, 10, u"small");
         Chain(b, 40, 16, 20, u"large");
       },
       [](const DeepSearchResult& r) {
         ASSERT_EQ(Volumes(r).size(), 2u);
         std::map<std::uint32_t, std::set<std::string>> by_size;
         for (const ExfatFoundPartition& p : Volumes(r)) {
           EXPECT_EQ(p.how.origin, ExfatFoundOrigin::kInferred);
           by_size[p.fs.volume.geometry.sectors_per_cluster] = PathSet(p);
         }
         EXPECT_EQ(by_size[8], (std::set<std::string>{"DIR1", "DIR1/small one", "DIR1/small one/small two",
                                                      "DIR1/small one/small two/small.txt"}));
         EXPECT_EQ(by_size[16], (std::set<std::string>{"DIR2", "DIR2/large one", "DIR2/large one/large two",
                                                       "DIR2/large one/large two/large.txt"}));
       }},
      {"a boot sector whose geometry the directories do not follow",
       [](ExfatVolumeBuilder& b) { Chain(b, 40, 16, 20, u"old"); },
       [](const DeepSearchResult& r) {
         ASSERT_EQ(Volumes(r).size(), 2u);
         EXPECT_EQ(Volumes(r)[0].how.origin, ExfatFoundOrigin::kBootSector);
         EXPECT_EQ(PathSet(Volumes(r)[0]), std::set<std::string>{});
         EXPECT_EQ(Volumes(r)[1].fs.volume.geometry.sectors_per_cluster, 16u);
         EXPECT_EQ(PathSet(Volumes(r)[1]).size(), 4u);
       }},
      {"a folder entry alone gives no geometry",
       [](ExfatVolumeBuilder& b) {
         NoBootRegions(b);
         b.PutSet(20, 0, Folder(u"only", 22));
         b.PutSet(22, 0, File(u"f.txt", 30));
       },
       [](const DeepSearchResult& r) { EXPECT_TRUE(Volumes(r).empty()); }},
      {"copies of the boot sector all over the medium",
       [](ExfatVolumeBuilder& b) {
         for (std::uint64_t s = 100; s < 500; ++s)
           std::copy_n(b.Bytes().begin(), 512, b.Bytes().begin() + static_cast<std::ptrdiff_t>(s * 512));
       },
       [](const DeepSearchResult& r) {
         EXPECT_EQ(r.boot_sectors_found, 402u);
         ASSERT_EQ(Volumes(r).size(), 1u);
         EXPECT_EQ(Volumes(r)[0].fs.volume.start_sector, 0u);
       }},
      {"directory-like clusters at random",
       [](ExfatVolumeBuilder& b) {
         NoBootRegions(b);
         std::uint32_t seed = 12345;
         const auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xFFFF; };
         for (std::uint32_t cluster = 5; cluster < 64; ++cluster) {
           std::size_t slot = next() % 64;
           for (std::uint32_t n = next() % 4; n > 0 && slot < 100; --n) {
             const std::uint32_t first = next() % 80;
             const std::uint64_t length = (next() % 4) * (512ull << (next() % 7));
             slot = b.PutSet(cluster, slot, next() % 2 ? Folder(u"d", first, length) : File(u"f", first, length));
           }
         }
       },
       [](const DeepSearchResult& r) {
         for (const ExfatFoundPartition& p : Volumes(r)) {
           EXPECT_GE(p.how.confirmed, 2u);
           for (std::size_t i = 0; i < p.folders.size(); ++i)
             if (p.folders[i].parent) {
               EXPECT_LT(*p.folders[i].parent, i);
             }
         }
       }},
  };
  for (const HostileCase& c : cases) {
    SCOPED_TRACE(c.what);
    ExfatVolumeBuilder b;
    c.build(b);
    ExfatDeep deep(b.Bytes());
    c.check(deep.Run());
  }
}

}  // namespace
}  // namespace pellora
