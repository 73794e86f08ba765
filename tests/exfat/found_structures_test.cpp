// What the raw scan's exFAT recogniser keeps of the sectors it is shown, one at a time and in order.

#include "exfat/found_structures.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "support/exfat_image.hpp"

namespace pellora {
namespace {

using test::EntrySetShape;
using test::ExfatVolumeBuilder;

constexpr std::uint32_t kDirectory = 10;

EntrySetShape Named(std::u16string name, std::uint32_t first = 20, std::uint64_t length = 100) {
  EntrySetShape shape;
  shape.name = std::move(name);
  shape.first_cluster = first;
  shape.data_length = length;
  return shape;
}

// The builder's volume shown to a recogniser sector by sector, but for the sectors skipped.
ExfatFinds Recognise(ExfatVolumeBuilder& b, const std::function<bool(std::uint64_t)>& skip = {}) {
  ExfatStructureRecogniser recogniser(0, b.Sectors());
  const std::span<const std::byte> bytes(b.Bytes());
  for (std::uint64_t s = 0; s < b.Sectors(); ++s)
    if (!skip || !skip(s)) recogniser.Visit(s, bytes.subspan(s * 512, 512));
  return recogniser.Finish();
}

std::vector<std::string> Names(const ExfatFinds& finds) {
  std::vector<std::string> names;
  for (const FoundExfatSet& found : finds.sets) names.push_back(found.set.name);
  return names;
}

TEST(ExfatStructureRecogniser, FindsEntrySetsWhereverTheyBeginAndEndInTheSectorsShown) {
  ExfatVolumeBuilder b;
  const std::uint64_t cluster = b.ClusterOffset(kDirectory);
  b.PutSet(kDirectory, 0, Named(u"first.txt"));
  // 19 entries from the last slot of the first sector: through the second into the third.
  const std::u16string long_name(255, u'n');
  b.PutSet(kDirectory, 15, Named(long_name));
  EntrySetShape gone = Named(u"gone.jpg");
  gone.deleted = true;
  b.PutSet(kDirectory, 45, gone);  // ends where its sector does
  const std::size_t end_slot = b.PutSet(kDirectory, 48, Named(u"last.txt"));
  b.PutSet(kDirectory + 5, 0, Named(u"elsewhere"));

  const ExfatFinds finds = Recognise(b);
  EXPECT_EQ(Names(finds),
            (std::vector<std::string>{"first.txt", std::string(255, 'n'), "gone.jpg", "last.txt", "elsewhere"}));
  EXPECT_EQ(finds.sets[1].position, cluster + 15 * 32);
  EXPECT_EQ((finds.sets[2].position + 3 * 32) % 512, 0u) << "the deleted set ends with its sector";
  EXPECT_TRUE(finds.sets[2].set.deleted);
  EXPECT_FALSE(finds.sets[2].end_follows);  // last.txt follows it in the next sector
  EXPECT_TRUE(finds.sets[3].end_follows);
  EXPECT_EQ(end_slot * 32 % 512, 96u);
  EXPECT_TRUE(finds.sets[4].end_follows);
  EXPECT_TRUE(finds.unread.empty());
  EXPECT_TRUE(finds.Seen(0, b.Sectors()));
  // The volume's own structures: both boot sectors, its FAT and its root's bitmap entry.
  ASSERT_EQ(finds.boot_sectors.size(), 2u);
  EXPECT_EQ(finds.boot_sectors[1].sector, 12u);
  EXPECT_EQ(finds.fat_starts, (std::vector<std::uint64_t>{ExfatVolumeBuilder::kFatSector}));
  ASSERT_EQ(finds.bitmap_entries.size(), 1u);
  EXPECT_EQ(finds.bitmap_entries[0].position, b.ClusterOffset(ExfatVolumeBuilder::kRootCluster) + 32);
}

TEST(ExfatStructureRecogniser, KeepsNothingThatRunsAcrossSectorsItWasNotShownButWhatFollowsIt) {
  ExfatVolumeBuilder b;
  const std::uint64_t first = b.ClusterOffset(kDirectory) / 512;
  b.PutSet(kDirectory, 14, Named(u"across the gap"));  // slots 14 and 15, and slot 0 of the next sector
  b.PutSet(kDirectory, 32, Named(u"after"));
  // In the last sector before the second gap, after a deleted name entry, a File entry that asks
  // for 19 entries, then a whole set.
  b.Put((first + 4) * 512, 0x41, 1);
  b.Put((first + 4) * 512 + 2 * 32, 0x1285, 2);
  b.Put((first + 4) * 512 + 3 * 32, 0xC0, 1);
  b.PutSet(kDirectory, 4 * 16 + 8, Named(u"kept"));
  const ExfatFinds finds = Recognise(b, [&](std::uint64_t s) { return s == first + 1 || s >= first + 5; });
  EXPECT_EQ(Names(finds), (std::vector<std::string>{"after", "kept"}));
  EXPECT_EQ(finds.unread,
            (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{first + 1, first + 2}, {first + 5, b.Sectors()}}));
  EXPECT_FALSE(finds.Seen(first, first + 2));
  EXPECT_TRUE(finds.Seen(first + 2, first + 5));
}

TEST(ExfatStructureRecogniser, PassesOverWhatOnlyLooksLikeItsStructures) {
  ExfatVolumeBuilder b;
  const std::uint64_t at = b.ClusterOffset(kDirectory);
  b.PutSet(kDirectory, 0, Named(u"checksum off"));
  b.Put(at + 2, 0x1234, 2);
  // A bitmap entry with a reserved byte set, and one that names no cluster.
  b.Put(at + 4 * 32, 0x81, 1);
  b.Put(at + 4 * 32 + 10, 1, 1);
  b.Put(at + 4 * 32 + 20, 5, 4);
  b.Put(at + 4 * 32 + 24, 8, 8);
  b.Put(at + 5 * 32, 0x81, 1);
  b.Put(at + 5 * 32 + 24, 8, 8);
  // A FAT16's first sector: F8 FF FF FF, then another entry.
  b.Put(at + 512, 0xFFFFFFF8, 4);
  b.Put(at + 516, 0x0003, 2);
  const ExfatFinds finds = Recognise(b);
  EXPECT_TRUE(finds.sets.empty());
  EXPECT_EQ(finds.bitmap_entries.size(), 1u);  // the root's own
  EXPECT_EQ(finds.fat_starts.size(), 1u);
}

}  // namespace
}  // namespace pellora
