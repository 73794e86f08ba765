// Entry sets, timestamps and name hashes, on sets written byte by byte.

#include "exfat/entry_set.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "exfat/upcase_table.hpp"
#include "support/exfat_image.hpp"

namespace pellora {
namespace {

using test::EntrySetShape;
using test::ExfatVolumeBuilder;

// Writes one entry set at a time into the root directory of a volume built byte by byte, may
// damage it, and checks the verdict and fields that ParseEntrySet gives. It then checks
// ExfatTimestamp's text, offset and UTC conversion on one fixed stamp, and an up-case table
// decoded from hand-written units. Every set goes at the first free root slot, so its File entry
// lies 32 bytes per slot past the root cluster's start.
constexpr std::size_t kSlot = ExfatVolumeBuilder::kFirstFreeRootSlot;

// One row of the parse table: the set's shape, an optional change made after it is written, the
// expected verdict and name, and how much of the cluster the parser sees.
struct ParseCase {
  const char* what;
  EntrySetShape shape;
  // Called with the builder and the byte offset of the set's File entry in the image. Left empty
  // when the set is to be parsed as written.
  std::function<void(ExfatVolumeBuilder&, std::uint64_t set_offset)> damage;
  EntrySetParse outcome;
  std::string name;
  std::size_t bytes_after = 4096;  // how many bytes of the cluster, from the set on, the parser sees
};

TEST(ParseEntrySet, TakesOnlySetsThatHoldTogether) {
  const auto named = [](std::u16string name) {
    EntrySetShape shape;
    shape.name = std::move(name);
    return shape;
  };
  EntrySetShape deleted = named(u"IMG_0003.JPG");
  deleted.deleted = true;
  EntrySetShape one_secondary = named(u"A.TXT");
  one_secondary.secondary_count = 1;
  EntrySetShape nineteen = named(u"A.TXT");
  nineteen.secondary_count = 19;
  EntrySetShape long_length = named(u"A.TXT");
  long_length.name_length = 16;  // two name entries' worth, one written
  EntrySetShape no_length = named(u"A.TXT");
  no_length.name_length = 0;
  // Each name entry holds 15 units, so 255 units fill 17 name entries (17 × 15 = 255). With the
  // stream extension that is 18 secondary entries, the count the SecondaryCount-19 case goes past.
  const std::u16string longest(255, u'x');
  // At + 2 * 32 + 2 is byte 2 of the third entry, the first name entry, where the name's first
  // unit begins. At + 32 overwrites the type byte of the second entry, where the stream extension
  // must stand. A window of 64 bytes holds only two of the three entries A.TXT needs.
  const ParseCase cases[] = {
      {"a live set", named(u"IMG_0001.JPG"), {}, EntrySetParse::kSet, "IMG_0001.JPG"},
      {"a deleted set is checked as it was in use", deleted, {}, EntrySetParse::kSet, "IMG_0003.JPG"},
      {"a byte of the name changed", named(u"IMG_0001.JPG"),
       [](ExfatVolumeBuilder& b, std::uint64_t at) { b.Put(at + 2 * 32 + 2, 'J', 1); }, EntrySetParse::kNoSet, ""},
      {"one secondary entry", one_secondary, {}, EntrySetParse::kNoSet, ""},
      {"SecondaryCount past 18", nineteen, {}, EntrySetParse::kNoSet, ""},
      {"NameLength past its name entries", long_length, {}, EntrySetParse::kNoSet, ""},
      {"NameLength 0", no_length, {}, EntrySetParse::kNoSet, ""},
      {"no stream extension after the File entry", named(u"A.TXT"),
       [](ExfatVolumeBuilder& b, std::uint64_t at) { b.Put(at + 32, 0xC1, 1); }, EntrySetParse::kNoSet, ""},
      {"a set past the bytes at hand", named(u"A.TXT"), {}, EntrySetParse::kNeedMore, "", 64},
      // A unit 0 inside the name keeps what follows it (the path rules make it safe); trailing
      // ones are no part of it.
      {"a unit 0 inside the name",
       named(std::u16string(u"AB\0CD", 5)),
       {},
       EntrySetParse::kSet,
       std::string("AB\0CD", 5)},
      {"units 0 after the name", named(std::u16string(u"AB\0\0", 4)), {}, EntrySetParse::kSet, "AB"},
      {"255 units over 17 entries", named(longest), {}, EntrySetParse::kSet, std::string(255, 'x')},
      {"names outside ASCII", named(u"日本の写真 café.jpg"), {}, EntrySetParse::kSet, "日本の写真 café.jpg"},
  };
  // Each case gets a fresh builder, so a damage function changes only its own image.
  for (const ParseCase& c : cases) {
    ExfatVolumeBuilder b;
    b.PutSet(ExfatVolumeBuilder::kRootCluster, kSlot, c.shape);
    const std::uint64_t at = b.ClusterOffset(ExfatVolumeBuilder::kRootCluster) + kSlot * 32;
    if (c.damage) c.damage(b, at);
    // The parser is given a window that starts at the set, at offset 0. A window too short for the
    // whole set gives kNeedMore, not kNoSet.
    const auto bytes = std::span<const std::byte>(b.Bytes()).subspan(at, c.bytes_after);
    ExfatEntrySet set;
    EXPECT_EQ(ParseEntrySet(bytes, 0, set), c.outcome) << c.what;
    // Decoded fields are only checked when a set is accepted.
    if (c.outcome == EntrySetParse::kSet) {
      EXPECT_EQ(set.name, c.name) << c.what;
      EXPECT_EQ(set.deleted, c.shape.deleted) << c.what;
      // The hash covers every unit the length counts.
      EXPECT_EQ(set.name_units, c.shape.name) << c.what;
    }
  }
}

TEST(ParseEntrySet, StreamFields) {
  ExfatVolumeBuilder b;
  EntrySetShape shape;
  shape.name = u"Clip.mp4";
  // The test expects 0x10 to read as a directory, and flags 0x01 as allocation possible without
  // NoFatChain.
  shape.attributes = 0x10;
  shape.flags = 0x01;  // a FAT chain
  shape.first_cluster = 9;
  shape.data_length = 4000;
  shape.valid_data_length = 5000;  // past the data: no more than the data counts
  b.PutSet(ExfatVolumeBuilder::kRootCluster, kSlot, shape);
  ExfatEntrySet set;
  // Unlike the table above, here the whole image is passed with the set's absolute offset.
  ASSERT_EQ(ParseEntrySet(b.Bytes(), b.ClusterOffset(ExfatVolumeBuilder::kRootCluster) + kSlot * 32, set),
            EntrySetParse::kSet);
  EXPECT_TRUE(set.Directory());
  EXPECT_TRUE(set.AllocationPossible());
  EXPECT_FALSE(set.NoFatChain());
  EXPECT_EQ(set.first_cluster, 9u);
  EXPECT_EQ(set.data_length, 4000u);
  EXPECT_EQ(set.valid_data_length, 4000u);
  // The eight units of "Clip.mp4" fit in one name entry, so File, stream and name make 3 entries.
  EXPECT_EQ(set.EntryCount(), 3u);
  // The stored hash is taken over the upper-cased name, so it matches the hash of the upper-case
  // spelling under the default table.
  EXPECT_EQ(set.name_hash, ExfatNameHash(u"CLIP.MP4", UpcaseTable()));
}

TEST(ExfatTimestamp, DisplayFormsOffsetsAndUtc) {
  const struct {
    std::uint8_t ten_ms;
    std::uint8_t offset;
    const char* time;
    std::optional<int> minutes;
    const char* utc_time;
  } cases[] = {
      {0, 0x00, "10:00:00", std::nullopt, "10:00:00"},    // no offset: the clock taken as UTC
      {150, 0x00, "10:00:01", std::nullopt, "10:00:01"},  // 1.5 s: an odd second
      {0, 0x80 | 0x24, "10:00:00", 540, "01:00:00"},      // UTC+9
      {0, 0x80 | 0x7C, "10:00:00", -60, "11:00:00"},      // UTC-1
      {250, 0x00, "10:00:00", std::nullopt, "10:00:00"},  // past 199: no part
  };
  // One fixed packed date and time reads back as 01-JUL-2026 10:00:00 in every case. The offset
  // byte's high bit marks an offset as present, and its low seven bits are signed quarter hours:
  // 0x24 is 36 × 15 = 540 minutes, 0x7C is −4 × 15 = −60. As the cases expect, FileTime takes the
  // offset off, so 10:00 at UTC+9 becomes 01:00 UTC.
  for (const auto& c : cases) {
    const ExfatTimestamp t{0x5CE15000, c.ten_ms, c.offset};
    EXPECT_EQ(t.Text().date, "01-JUL-2026");
    EXPECT_EQ(t.Text().time, c.time) << int{c.ten_ms};
    EXPECT_EQ(t.OffsetMinutes(), c.minutes);
    EXPECT_EQ(FormatFileTime(t.FileTime()).time, c.utc_time) << int{c.offset};
  }
  EXPECT_EQ(ExfatTimestamp{}.FileTime(), 0u);  // day and month 0: no date
}

TEST(UpcaseTable, IdentityRunsAndHashes) {
  std::vector<std::byte> table;
  // Each unit is pushed low byte first. The pair 0xFFFF then a count is an identity run: 0xFFFF
  // 0x61 leaves units 0 to 0x60 as they are, 0x41 and 0x42 map 'a' and 'b', 0xFFFF 2 leaves 'c'
  // and 'd' alone, and 0x45 maps 'e'.
  for (const std::uint16_t unit : std::initializer_list<std::uint16_t>{0xFFFF, 0x61, 0x41, 0x42, 0xFFFF, 2, 0x45})
    for (int i = 0; i < 2; ++i) table.push_back(static_cast<std::byte>(unit >> (8 * i)));
  const UpcaseTable upcase = UpcaseTable::Decode(table);
  EXPECT_TRUE(upcase.FromVolume());
  EXPECT_EQ(upcase.Upper(u'a'), u'A');
  EXPECT_EQ(upcase.Upper(u'b'), u'B');
  EXPECT_EQ(upcase.Upper(u'c'), u'c');  // in the second identity run
  EXPECT_EQ(upcase.Upper(u'e'), u'E');  // after it
  EXPECT_EQ(upcase.Upper(u'é'), u'é');  // past the table
  // A default-constructed table still maps 'z' to 'Z'.
  EXPECT_EQ(UpcaseTable().Upper(u'z'), u'Z');
  // Hashes are taken over upper-cased units, so names that differ only in case hash alike.
  EXPECT_EQ(ExfatNameHash(u"ab", upcase), ExfatNameHash(u"AB", upcase));
}

}  // namespace
}  // namespace pellora
