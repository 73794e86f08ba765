// The later clusters of deleted folders: which clusters pass for one, and which folder each joins.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <set>

#include "fat/continuation_cluster.hpp"
#include "fat/continuation_joining.hpp"
#include "support/directory_entries.hpp"

namespace pellora {
namespace {

using Item = test::DirectoryEntries::Item;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;

constexpr EntryBounds kBounds{.fat32 = true, .max_cluster = 100000, .max_size = 1u << 30};
constexpr std::size_t kPerCluster = 16;  // 512-byte clusters

Item Deleted(std::u16string long_name, std::string name11, std::uint32_t cluster) {
  return {.long_name = std::move(long_name), .name11 = std::move(name11), .cluster = cluster, .deleted = true};
}

std::optional<DirectoryClusterFacts> Continuation(const std::vector<std::byte>& bytes, std::uint32_t cluster = 50) {
  return ReadContinuationCluster(bytes, cluster, kBounds);
}

TEST(ContinuationCluster, EntriesOfADirectoryPassDataDoesNot) {
  test::DirectoryEntries dir;
  dir.Add(Deleted(u"Beach 001 sunset.jpg", "BEACH0~1JPG", 300))
      .Add({.long_name = u"notes.txt", .name11 = "NOTES   TXT", .cluster = 301})
      .Add({.long_name = {}, .name11 = "DCIM       ", .cluster = 302, .folder = true});
  const auto facts = Continuation(dir.Cluster(0, kPerCluster));
  ASSERT_TRUE(facts);
  EXPECT_FALSE(facts->full);  // the end marker follows the last entry
  EXPECT_THAT(facts->files, ElementsAre(300, 301, 302));
  EXPECT_TRUE(facts->first_short_deleted);

  // Each case breaks one entry of an otherwise good cluster.
  struct Case {
    const char* what;
    std::size_t at;
    std::uint8_t value;
  };
  for (const Case c :
       {Case{"a volume label", 32 * 4 + 11, 0x08}, Case{"a reserved attribute bit", 32 * 4 + 11, 0x60},
        Case{"a month 15", 32 * 4 + 25, 0x01 | 0x1E}, Case{"a control character in a name", 32 * 4 + 3, 7},
        Case{"a blank inside a name", 32 * 4 + 1, ' '}, Case{"a byte after the end marker", 32 * 15, 1},
        Case{"a part in use with another checksum", 32 * 3 + 13, 0x11}, Case{"a \".\" entry", 32 * 4, '.'}}) {
    std::vector<std::byte> bytes = dir.Cluster(0, kPerCluster);
    bytes[c.at] = static_cast<std::byte>(c.value);
    EXPECT_FALSE(Continuation(bytes)) << c.what;
  }
  std::vector<std::byte> cluster_beyond = dir.Cluster(0, kPerCluster);
  cluster_beyond[32 * 4 + 21] = std::byte{0x7F};  // first cluster 0x7F0000 + ...
  EXPECT_FALSE(Continuation(cluster_beyond));

  std::vector<std::byte> data(512);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::byte>((i * 37 + 11) & 0xFF);
  EXPECT_FALSE(Continuation(data));
  EXPECT_FALSE(Continuation(std::vector<std::byte>(512)));  // zeros name nothing
  test::DirectoryEntries dots;
  dots.Dots(7, 0).Add({.long_name = {}, .name11 = "A       TXT", .cluster = 9});
  EXPECT_FALSE(Continuation(dots.Cluster(0, kPerCluster)));  // a folder's first cluster
}

// A directory of long names cut into clusters: the name that runs over a boundary joins them.
TEST(ContinuationCluster, NamesCutByTheBoundaryGoOnInTheNextCluster) {
  for (const bool deleted : {false, true}) {
    test::DirectoryEntries dir;
    dir.Dots(10, 0);
    // 2 + 4 x 3 entries, then a name of 4 entries that ends the cluster with 2 of them.
    for (std::uint32_t i = 0; i < 4; ++i) {
      const std::string short_name = "PHOTO0~" + std::to_string(i + 1) + "JPG";
      dir.Add({.long_name = u"Photo 00" + std::u16string(1, static_cast<char16_t>(u'1' + i)) + u" x.jpg",
               .name11 = short_name,
               .cluster = 200 + i,
               .deleted = deleted});
    }
    const std::string cut = "VIEWFR~1JPG";
    dir.Add({.long_name = u"View from the top of the hill.jpg", .name11 = cut, .cluster = 210, .deleted = deleted});
    const DirectoryClusterFacts first = ReadFolderClusterFacts(dir.Cluster(0, kPerCluster), 10, kBounds);
    const auto next = Continuation(dir.Cluster(kPerCluster, kPerCluster), 60);
    ASSERT_TRUE(next) << deleted;
    EXPECT_TRUE(first.full);
    EXPECT_EQ(first.tail.parts, 2) << deleted;
    EXPECT_EQ(next->head.parts, 1) << deleted;
    EXPECT_TRUE(NameContinues(first, *next)) << deleted;
    EXPECT_THAT(next->files, ElementsAre(210));

    // The same cut in front of a cluster of another name does not go on there.
    test::DirectoryEntries other;
    other.Add({.long_name = u"View from the top of the hill.jpg",
               .name11 = "VIEWFR~2JPG",
               .cluster = 220,
               .deleted = deleted});
    const auto elsewhere = Continuation(other.Cluster(2, kPerCluster), 61);
    ASSERT_TRUE(elsewhere);
    EXPECT_FALSE(NameContinues(first, *elsewhere)) << deleted;
  }
}

// Folder 10 and folder 20 were written one file each in turn: their later clusters interleave.
struct TwoFolders {
  std::vector<DirectoryClusterFacts> folders;
  std::vector<DirectoryClusterFacts> continuations;
  std::vector<std::uint32_t> known_files;
  std::map<std::uint32_t, std::uint32_t> owner;  // continuation cluster -> its folder

  // name(i, folder) gives file i of a folder; a folder's clusters come at clusters[folder].
  TwoFolders(const std::function<Item(std::uint32_t i, int folder, std::uint32_t cluster)>& item, std::uint32_t files,
             const std::array<std::vector<std::uint32_t>, 2>& clusters) {
    std::array<test::DirectoryEntries, 2> dirs;
    for (int f = 0; f < 2; ++f) dirs[f].Dots(clusters[f][0], 0);
    std::uint32_t next_file = 1000;
    for (std::uint32_t i = 0; i < files; ++i)
      for (int f = 0; f < 2; ++f) {
        dirs[f].Add(item(i, f, next_file));
        known_files.push_back(next_file);
        next_file += 3;
      }
    std::sort(known_files.begin(), known_files.end());
    for (int f = 0; f < 2; ++f) {
      for (std::size_t c = 0; c < clusters[f].size(); ++c) {
        const std::vector<std::byte> bytes = dirs[f].Cluster(c * kPerCluster, kPerCluster);
        if (c == 0) {
          folders.push_back(ReadFolderClusterFacts(bytes, clusters[f][0], kBounds));
        } else if (auto facts = ReadContinuationCluster(bytes, clusters[f][c], kBounds)) {
          continuations.push_back(std::move(*facts));
          owner[clusters[f][c]] = clusters[f][0];
        }
      }
    }
    std::sort(continuations.begin(), continuations.end(),
              [](const auto& a, const auto& b) { return a.cluster < b.cluster; });
  }

  // Every continuation joined to its own folder, in order.
  void ExpectJoinedToTheirFolders(const std::array<std::vector<std::uint32_t>, 2>& clusters, const char* what) {
    const ContinuationJoin join = JoinContinuations(folders, continuations, known_files);
    EXPECT_THAT(join.lost, IsEmpty()) << what;
    std::map<std::uint32_t, std::vector<std::uint32_t>> continued(join.continued.begin(), join.continued.end());
    for (const auto& chain : clusters) {
      const std::vector<std::uint32_t> rest(chain.begin() + 1, chain.end());
      EXPECT_EQ(continued[chain[0]], rest) << what << " folder " << chain[0];
    }
  }
};

TEST(ContinuationJoining, EachClusterJoinsItsOwnFolderByTheEvidenceThereIs) {
  const std::array<std::vector<std::uint32_t>, 2> clusters = {{{10, 1100, 1300, 1500}, {20, 1200, 1400, 1600}}};
  struct Case {
    const char* what;
    std::function<Item(std::uint32_t, int, std::uint32_t)> item;
  };
  const std::vector<Case> cases = {
      // Names of 2 or 3 entries: most boundaries cut one.
      {"long names cut by the boundaries",
       [](std::uint32_t i, int f, std::uint32_t cluster) {
         const std::u16string name = (f == 0 ? u"Beach " : u"Mountains ") + std::u16string(i % 3 == 0 ? 12 : 2, u'a') +
                                     static_cast<char16_t>(u'a' + i % 26) + u".jpg";
         std::string short_name = std::string(f == 0 ? "BEACH" : "MOUNT") + "~" + std::to_string(i % 9 + 1);
         short_name.resize(8, ' ');
         return Deleted(name, short_name + "JPG", cluster);
       }},
      // Numbered 8.3 names of empty files (no clusters to weigh): the numbers go on.
      {"numbered short names",
       [](std::uint32_t i, int f, std::uint32_t) {
         char name[16];
         std::snprintf(name, sizeof name, "%s_%04uJPG", f == 0 ? "IMG" : "DSC", i + 1);
         return Item{.long_name = {}, .name11 = name, .cluster = 0, .size = 0, .deleted = true};
       }},
      // Short names without numbers: the files of the two folders alternate on the disk.
      {"the rhythm of the files",
       [](std::uint32_t i, int f, std::uint32_t cluster) {
         std::string name = std::string(1, static_cast<char>('A' + f)) + static_cast<char>('A' + i % 26) +
                            static_cast<char>('A' + i / 26);
         name.resize(8, 'X');
         return Item{.long_name = {}, .name11 = name + "TXT", .cluster = cluster, .deleted = true};
       }},
  };
  for (const Case& c : cases) {
    TwoFolders two(c.item, 60, clusters);
    ASSERT_EQ(two.continuations.size(), 6u) << c.what;
    two.ExpectJoinedToTheirFolders(clusters, c.what);
  }
}

TEST(ContinuationJoining, ClustersWithoutEvidenceBecomeFoldersOfTheirOwn) {
  // Empty files without numbers: only the place on the disk can tell.
  test::DirectoryEntries dir;
  dir.Dots(30, 0);
  for (char c = 'A'; c < 'A' + 40; ++c)
    dir.Add({.long_name = {}, .name11 = std::string(1, c) + "EMPTY  TXT", .cluster = 0, .size = 0, .deleted = true});
  const DirectoryClusterFacts first = ReadFolderClusterFacts(dir.Cluster(0, kPerCluster), 30, kBounds);
  const auto right_after = ReadContinuationCluster(dir.Cluster(16, kPerCluster), 31, kBounds);
  const auto far_away = ReadContinuationCluster(dir.Cluster(32, kPerCluster), 90, kBounds);
  ASSERT_TRUE(right_after && far_away);
  ContinuationJoin join = JoinContinuations({first}, {*right_after, *far_away}, {});
  EXPECT_THAT(join.continued, ElementsAre(Pair(30, ElementsAre(31))));
  EXPECT_THAT(join.lost, ElementsAre(ElementsAre(90)));

  // A cluster that begins with the rest of a name cut nowhere else follows nothing, not even the
  // folder right before it.
  test::DirectoryEntries cut;
  cut.Dots(40, 0).Add(
      {.long_name = u"A name long enough for three parts.txt", .name11 = "ANAMEL~1TXT", .cluster = 500});
  const auto rest = ReadContinuationCluster(cut.Cluster(3, kPerCluster), 31, kBounds);
  ASSERT_TRUE(rest);
  EXPECT_EQ(rest->head.parts, 2);
  join = JoinContinuations({first}, {*rest}, {500});
  EXPECT_THAT(join.continued, IsEmpty());
  EXPECT_THAT(join.lost, ElementsAre(ElementsAre(31)));
}

// Clusters that all look alike and all claim the same names: each is still taken once, by one
// directory, and the work stays bounded.
TEST(ContinuationJoining, LookAlikeClustersAreEachTakenOnce) {
  test::DirectoryEntries dir;
  dir.Dots(5, 0);
  for (int i = 0; i < 20; ++i) dir.Add(Deleted(u"Same name over and over.jpg", "SAMENA~1JPG", 700));
  const DirectoryClusterFacts folder = ReadFolderClusterFacts(dir.Cluster(0, kPerCluster), 5, kBounds);
  const auto alike = ReadContinuationCluster(dir.Cluster(16, kPerCluster), 0, kBounds);
  ASSERT_TRUE(alike);
  std::vector<DirectoryClusterFacts> continuations(20000, *alike);
  for (std::uint32_t i = 0; i < continuations.size(); ++i) continuations[i].cluster = 10 + i;
  const ContinuationJoin join = JoinContinuations({folder}, continuations, std::vector<std::uint32_t>(50000, 700));
  std::set<std::uint32_t> seen;
  std::size_t total = 0;
  for (const auto& [self, clusters] : join.continued)
    for (const std::uint32_t c : clusters) seen.insert(c), ++total;
  for (const auto& lost : join.lost)
    for (const std::uint32_t c : lost) seen.insert(c), ++total;
  EXPECT_EQ(total, continuations.size());
  EXPECT_EQ(seen.size(), continuations.size());
}

}  // namespace
}  // namespace pellora
