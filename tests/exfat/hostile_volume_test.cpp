// Damaged and hostile exFAT volumes: every one is opened, walked, scanned for lost folders and has
// its files copied, and each ends with what can be trusted of it.

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "exfat/file_content.hpp"
#include "exfat/volume_tree.hpp"
#include "support/exfat_image.hpp"
#include "support/faulty_source.hpp"

namespace pellora {
namespace {

using test::EntrySetShape;
using test::ExfatVolumeBuilder;

// Builds small exFAT volumes with one defect each and runs them through Explore: boot region, file
// system, full walk, lost-folder tree and a copy of every file. Each case then checks what it
// expects of the result, and SCOPED_TRACE names the case in any failure. A second test serves a
// volume through a source whose one directory cluster cannot be read. It checks that the folder
// listing passes over that cluster's entries and ends as unreadable. Sets are placed from the
// first root slot the builder leaves free, and kCluster is the cluster size in bytes that the
// lengths below are counted in.
constexpr std::uint32_t kRoot = ExfatVolumeBuilder::kRootCluster;
constexpr std::size_t kSlot = ExfatVolumeBuilder::kFirstFreeRootSlot;
constexpr std::uint64_t kCluster = 4096;

// Everything the engine does with a volume.
struct Explored {
  // Set only once a volume opens. Explore returns before it otherwise, leaving every member empty.
  std::optional<ExfatBootRegion> region;
  std::optional<ExfatFileSystem> fs;
  test::WalkedTree tree;
  // Basic Search's tree, lost folders and all; its paths point into it, so it is held apart to
  // stay where it is when the whole is moved.
  std::unique_ptr<ExfatVolumeTree> basic_tree;
  // Paths pointing into *basic_tree, which is why that tree sits behind a pointer.
  test::FoundPaths basic;
  std::map<std::string, CopyEnd> copies;  // by path
  // Bytes handed to the copy callback before each copy ended, by path.
  std::map<std::string, std::uint64_t> copied_bytes;
};

// Each stage works on the result of the one before. If no volume opens, the empty result fails the
// caller's check on fs.
Explored Explore(std::vector<std::byte> bytes) {
  Explored out;
  test::ExfatDisk disk(std::move(bytes));
  ExfatBootRegion region;
  const auto volume = disk.Volume(0, 0, &region);
  if (!volume) return out;
  out.region = region;
  out.fs = OpenExfatFileSystem(*volume);
  out.tree = test::WalkTree(*out.fs);
  out.basic_tree = std::make_unique<ExfatVolumeTree>(BuildExfatVolumeTree(*out.fs));
  out.basic = test::PathsOf(out.basic_tree->partition);
  for (const auto& [path, entry] : out.tree.entries) {
    if (entry.set.Directory()) continue;
    // Bound by reference before the copy starts, so the callback adds straight into the map entry.
    // Folders are skipped and only files are copied.
    std::uint64_t& handed = out.copied_bytes[path];
    // The callback always returns true, so a copy ends only by itself.
    out.copies[path] = CopyExfatFile(out.fs->volume, entry, [&](std::span<const std::byte> part) {
      handed += part.size();
      return true;
    });
  }
  return out;
}

// Flags default to 0x03, which the extents cases treat as contiguous placement. Pass 0x01 for a
// FAT chain.
EntrySetShape File(std::u16string name, std::uint32_t first, std::uint64_t length, std::uint8_t flags = 0x03) {
  EntrySetShape shape;
  shape.name = std::move(name);
  shape.first_cluster = first;
  shape.data_length = length;
  shape.flags = flags;
  return shape;
}

// Attributes 0x10 make the set a directory one cluster long.
EntrySetShape Folder(std::u16string name, std::uint32_t first) {
  EntrySetShape shape = File(std::move(name), first, kCluster);
  shape.attributes = 0x10;
  return shape;
}

struct HostileCase {
  const char* what;
  std::function<void(ExfatVolumeBuilder&)> build;
  std::function<void(const Explored&)> check;
};

TEST(HostileExfatVolumes, EndWithWhatCanBeTrusted) {
  const HostileCase cases[] = {
      {"a cluster count past the volume",
       [](ExfatVolumeBuilder& b) {
         // The cluster count is raised to 1,000,000, yet the heap still ends at cluster 66, so a
         // 6-cluster file from 60 copies whole.
         b.Boot(92, 1'000'000, 4);
         b.PutSet(kRoot, kSlot, File(u"a.txt", 60, 6 * kCluster));
       },
       [](const Explored& x) {
         EXPECT_EQ(x.fs->volume.ClusterEnd(), 66u);
         EXPECT_EQ(x.copies.at("a.txt"), CopyEnd::kComplete);
       }},
      {"a volume length and cluster count past the medium",
       [](ExfatVolumeBuilder& b) {
         // Both the volume length and the cluster count go far past the medium, and the heap end
         // stays at 66.
         b.Boot(72, 1ull << 40, 8);
         b.Boot(92, 0xFFFFFFF0, 4);
       },
       [](const Explored& x) { EXPECT_EQ(x.fs->volume.ClusterEnd(), 66u); }},
      {"a FAT chain that loops",
       [](ExfatVolumeBuilder& b) {
         // A 5-cluster length over 10 → 11 → 10: placement keeps 2 clusters, and the copy hands
         // over 8192 bytes before kReadFailed.
         b.PutSet(kRoot, kSlot, File(u"loop.bin", 10, 5 * kCluster, 0x01));
         b.Fat(10, 11);
         b.Fat(11, 10);
       },
       [](const Explored& x) {
         EXPECT_EQ(x.tree.entries.at("loop.bin").extents.Clusters(), 2u);
         EXPECT_EQ(x.copies.at("loop.bin"), CopyEnd::kReadFailed);
         EXPECT_EQ(x.copied_bytes.at("loop.bin"), 2 * kCluster);
       }},
      {"a FAT chain that leaves the heap",
       [](ExfatVolumeBuilder& b) {
         b.PutSet(kRoot, kSlot, File(u"away.bin", 10, 3 * kCluster, 0x01));
         // The link from 10 points far past the heap, so only cluster 10 is placed and the copy
         // fails after it.
         b.Fat(10, 0x00FFFFFF);
       },
       [](const Explored& x) {
         EXPECT_EQ(x.tree.entries.at("away.bin").extents.runs, (std::vector<ExfatRun>{{10, 1}}));
         EXPECT_EQ(x.copies.at("away.bin"), CopyEnd::kReadFailed);
       }},
      {"a root directory whose chain loops", [](ExfatVolumeBuilder& b) { b.Fat(kRoot, kRoot); },
       [](const Explored& x) { EXPECT_EQ(x.fs->root.Clusters(), 1u); }},
      {"a bitmap shorter than the heap",
       [](ExfatVolumeBuilder& b) {
         b.Put(b.ClusterOffset(kRoot) + 32 + 24, 1, 8);  // 8 clusters
         // Cluster 20 lies past the 8 clusters the bitmap covers, so it counts as allocated. The
         // deleted file then gets the contiguous guess instead of free clusters.
         EntrySetShape gone = File(u"gone.bin", 20, 2 * kCluster, 0x01);
         gone.deleted = true;
         b.PutSet(kRoot, kSlot, gone);
       },
       [](const Explored& x) {
         EXPECT_EQ(x.fs->bitmap.Covered(), 8u);
         EXPECT_TRUE(x.fs->bitmap.Allocated(20));  // not told about: counted as in use
         EXPECT_EQ(x.tree.entries.at("gone.bin").extents.rule, ExtentRule::kContiguous);
       }},
      {"a bitmap longer than the heap",
       [](ExfatVolumeBuilder& b) { b.Put(b.ClusterOffset(kRoot) + 32 + 24, 1ull << 40, 8); },
       [](const Explored& x) {
         EXPECT_TRUE(x.fs->BitmapRead());
         // Coverage is held to the heap's 64 clusters, however long the bitmap entry says it is.
         EXPECT_EQ(x.fs->bitmap.Covered(), 64u);
       }},
      {"SecondaryCount past 18 after a good set",
       [](ExfatVolumeBuilder& b) {
         EntrySetShape bad = File(u"bad.txt", 10, 10);
         bad.secondary_count = 19;
         // The inner PutSet returns the slot after good.txt, so bad.txt begins right behind it.
         b.PutSet(kRoot, b.PutSet(kRoot, kSlot, File(u"good.txt", 11, 10)), bad);
       },
       [](const Explored& x) {
         EXPECT_FALSE(x.tree.found.contains("bad.txt"));
         EXPECT_TRUE(x.tree.found.contains("good.txt"));
       }},
      {"a set past the directory's last cluster",
       [](ExfatVolumeBuilder& b) {
         // Unused entries up to the last slot, so that no end-of-directory entry comes first.
         for (std::size_t slot = kSlot; slot < 127; ++slot) b.Put(b.ClusterOffset(kRoot) + slot * 32, 0x01, 1);
         // A 4096-byte cluster has 128 slots of 32 bytes. A set starting in slot 127 runs past the
         // directory's only cluster.
         b.PutSet(kRoot, 127, File(u"cut.txt", 10, 10));
       },
       [](const Explored& x) { EXPECT_TRUE(x.tree.found.empty()); }},
      {"a NameLength past its name entries",
       [](ExfatVolumeBuilder& b) {
         EntrySetShape bad = File(u"a.txt", 10, 10);
         // NameLength 255 with a single name entry written.
         bad.name_length = 255;
         b.PutSet(kRoot, kSlot, bad);
       },
       [](const Explored& x) { EXPECT_TRUE(x.tree.found.empty()); }},
      {"a DataLength past the volume",
       [](ExfatVolumeBuilder& b) { b.PutSet(kRoot, kSlot, File(u"huge.bin", 10, 1ull << 50)); },
       [](const Explored& x) {
         // 2^50 bytes needs far more than the heap. Clusters 10 to 65 give 56 clusters of bytes
         // before the copy fails.
         EXPECT_FALSE(x.tree.entries.at("huge.bin").extents.Complete());
         EXPECT_EQ(x.copies.at("huge.bin"), CopyEnd::kReadFailed);
         EXPECT_EQ(x.copied_bytes.at("huge.bin"), 56 * kCluster);
       }},
      {"first clusters 0, 1 and past the heap",
       [](ExfatVolumeBuilder& b) {
         // Each PutSet returns the slot after its set, so the three sets follow one another.
         std::size_t slot = b.PutSet(kRoot, kSlot, File(u"zero", 0, 10));
         slot = b.PutSet(kRoot, slot, File(u"one", 1, 10, 0x01));
         b.PutSet(kRoot, slot, Folder(u"past", 70));
       },
       [](const Explored& x) {
         for (const char* name : {"zero", "one", "past"})
           EXPECT_EQ(x.tree.entries.at(name).extents.rule, ExtentRule::kUnplaced) << name;
         // Unplaced sets copy nothing and still report a read failure.
         EXPECT_EQ(x.copies.at("zero"), CopyEnd::kReadFailed);
         EXPECT_EQ(x.copied_bytes.at("zero"), 0u);
       }},
      {"a folder naming the root", [](ExfatVolumeBuilder& b) { b.PutSet(kRoot, kSlot, Folder(u"again", kRoot)); },
       [](const Explored& x) {
         // The folder pointing back at the root is found once, and the root is not walked again
         // through it.
         EXPECT_EQ(x.tree.walk.folders, 1u);
         EXPECT_EQ(x.tree.found.size(), 1u);
       }},
      {"two folders naming each other",
       [](ExfatVolumeBuilder& b) {
         // A at 10 holds B at 11, which names cluster 10 again. Allocate marks 10 and 11 as in
         // use.
         b.PutSet(kRoot, kSlot, Folder(u"A", 10));
         b.PutSet(10, 0, Folder(u"B", 11));
         b.PutSet(11, 0, Folder(u"back to A", 10));
         b.Allocate(10, 2);
       },
       [](const Explored& x) {
         // The walk enters A, B and "back to A", and stops there instead of going round again.
         EXPECT_EQ(x.tree.walk.folders, 3u);
         EXPECT_TRUE(x.tree.found.contains("A/B/back to A"));
         EXPECT_FALSE(x.tree.found.contains("A/B/back to A/B"));
       }},
      {"lost folders naming each other",
       [](ExfatVolumeBuilder& b) {
         b.PutSet(20, 0, Folder(u"B", 21));
         b.PutSet(21, 0, Folder(u"A", 20));
       },
       [](const Explored& x) {
         // One of them gives way, so that following parents ends: the first is a top lost folder
         // and holds the other, whose entry of the first is not read again.
         EXPECT_TRUE(x.basic.folders.contains("DIR1/B/A"));
         ASSERT_TRUE(x.basic.folders.contains("DIR1"));
         EXPECT_EQ(x.basic.folders.at("DIR1")->self, 20u);
         EXPECT_TRUE(x.basic.folders.at("DIR1/B/A")->directory.runs.empty());
         EXPECT_FALSE(x.basic.folders.contains("DIR2"));
       }},
      {"a boot checksum that does not match, the backup intact",
       [](ExfatVolumeBuilder& b) { b.Boot(100, 0x1234, 4, false); },
       [](const Explored& x) {
         EXPECT_TRUE(x.region->from_backup);
         EXPECT_EQ(x.region->Note(), kExfatBackupBootNote);
       }},
      {"a boot checksum that does not match in either region",
       [](ExfatVolumeBuilder& b) {
         // The value written at offset 100 is also written at 12 × 512 + 100, into the backup boot
         // sector at sector 12, so neither region's checksum matches.
         b.Boot(100, 0x1234, 4, false);
         b.Put(12 * 512 + 100, 0x1234, 4);
       },
       [](const Explored& x) {
         EXPECT_FALSE(x.region->from_backup);
         EXPECT_FALSE(x.region->checksum_ok);
         EXPECT_EQ(x.region->Note(), kExfatChecksumNote);
       }},
  };
  for (const HostileCase& c : cases) {
    SCOPED_TRACE(c.what);
    ExfatVolumeBuilder b;
    c.build(b);
    const Explored explored = Explore(b.Bytes());
    // Every case here must still open a volume.
    ASSERT_TRUE(explored.fs);
    c.check(explored);
  }
}

}  // namespace
}  // namespace pellora

namespace pellora {
namespace {

TEST(ReadDirectoryEntries, PassesOverAClusterThatCannotBeReadAndListsTheRest) {
  ExfatVolumeBuilder b;
  EntrySetShape big = Folder(u"Big", 10);
  big.flags = 0x01;  // its three clusters linked through the FAT
  big.data_length = 3 * kCluster;
  b.PutSet(kRoot, kSlot, big);
  b.Fat(10, 11);
  b.Fat(11, 12);
  b.Fat(12, 0xFFFFFFFF);
  // Marks clusters 10, 11 and 12 in use, matching Big's chain.
  b.Allocate(10, 3);
  const char16_t* names[] = {u"a.txt", u"b.txt", u"c.txt"};
  // Each of clusters 10 to 12 holds one file, a.txt, b.txt and c.txt in turn.
  for (std::uint32_t i = 0; i < 3; ++i) {
    const std::size_t after = b.PutSet(10 + i, 0, File(names[i], 20 + i, 10));
    // Unused entries to the end of the cluster: no end-of-directory entry before the next one.
    if (i < 2)
      for (std::size_t slot = after; slot < 128; ++slot) b.Put(b.ClusterOffset(10 + i) + slot * 32, 0x01, 1);
  }
  // Reads of cluster 11's sectors fail, which hides b.txt.
  auto plan = std::make_shared<test::FaultPlan>();
  const std::uint64_t bad = b.ClusterOffset(11) / 512;
  plan->bad_sectors.push_back({bad, bad + ExfatVolumeBuilder::kSectorsPerCluster});
  // The disk starts with no bytes of its own. The device path is served by a FaultySource over the
  // built image and the fault plan.
  test::TestDisk disk(std::vector<std::byte>{});
  const std::string path = "\\\\.\\PhysicalDrive1";
  auto bytes = std::make_shared<const std::vector<std::byte>>(b.Bytes());
  disk.Devices().AddSource(path, DeviceKind::kDisk, [bytes, plan](int*) -> std::unique_ptr<Source> {
    return std::make_unique<test::FaultySource>(bytes, plan);
  });
  const auto volume = OpenExfatVolume(disk.Sectors(), path, 0, b.Sectors());
  ASSERT_TRUE(volume);
  const ExfatFileSystem fs = OpenExfatFileSystem(*volume);
  const ExfatDirectoryListing root = ListExfatDirectory(fs, fs.root);
  ASSERT_EQ(root.entries.size(), 1u);
  const ExfatDirectoryListing listing = ListExfatFolder(fs, root.entries[0]);
  std::vector<std::string> listed;
  for (const ExfatEntry& e : listing.entries) listed.push_back(e.set.name);
  // B.txt in the unreadable cluster is missing, yet c.txt in the cluster after it is still listed.
  EXPECT_EQ(listed, (std::vector<std::string>{"a.txt", "c.txt"}));
  // The listing reads on past the bad cluster but reports its end as unreadable.
  EXPECT_EQ(listing.end, DirectoryEnd::kUnreadable);
}

}  // namespace
}  // namespace pellora
