/*
 * Tests how a cluster geometry is inferred from file-start offsets, how ClusterIndexBuilder scans
 * a medium chunk by chunk for movie boxes and file starts, and how the finished ClusterIndex
 * answers which clusters start files, are free or are taken. The geometry comes either from
 * InferClusterGeometry over the starts found, or from FileSystemClusters when a volume was read.
 * The builder is fed chunks with their absolute offsets and is then consumed by an rvalue Finish.
 * The last test reads exFAT and FAT32 images for their cluster size, data origin and the clusters
 * that live files hold.
 */
#include "rebuild/cluster_index.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "rebuild/file_system_clusters.hpp"
#include "support/exfat_image.hpp"
#include "support/memory_disk.hpp"

namespace pellora {
namespace {

// Each offset becomes a FileStart whose second field is zero. Only the offsets matter to the
// geometry inference.
std::vector<FileStart> StartsAt(std::initializer_list<std::uint64_t> offsets) {
  std::vector<FileStart> starts;
  for (const std::uint64_t offset : offsets) starts.push_back({offset, 0});
  return starts;
}

// Each case scans the range 0 to 64 MiB. With too few starts, or starts only on 512-byte steps,
// the inference falls back to 4096-byte clusters at origin 0 and marks the basis as a fallback.
TEST(ClusterGeometry, TheStartsTellTheClusterSizeAndWhereClustersBegin) {
  constexpr std::uint64_t kMiB = 1 << 20;
  struct Case {
    const char* what;
    std::vector<FileStart> starts;
    std::uint32_t bytes;
    std::uint64_t origin;
    ClusterGeometry::Basis basis;
  };
  const Case cases[] = {
      {"32 KiB clusters 2 KiB into the range",
       StartsAt({2048 + 32768 * 3, 2048 + 32768 * 10, 2048 + 32768 * 11, 2048 + 32768 * 40, 2048 + 32768 * 41,
                 2048 + 32768 * 77, 2048 + 32768 * 200}),
       32768, 2048, ClusterGeometry::Basis::kInferred},
      {"a stray signature inside a file does not move it",
       StartsAt({32768 * 3, 32768 * 10, 32768 * 11, 32768 * 40, 32768 * 41, 32768 * 77, 32768 * 200, 32768 * 201,
                 32768 * 300, 1536 + 32768 * 50}),
       32768, 0, ClusterGeometry::Basis::kInferred},
      {"every start on a MiB", StartsAt({kMiB, 3 * kMiB, 4 * kMiB, 9 * kMiB, 10 * kMiB, 12 * kMiB}), 1u << 20, 0,
       ClusterGeometry::Basis::kInferred},
      {"starts at 512-byte steps: the smallest cluster",
       StartsAt({4096, 8192 + 512, 12288 + 1024, 16384, 20480 + 3584, 40960, 81920 + 512}), 4096, 0,
       ClusterGeometry::Basis::kFallback},
      {"too few starts to tell", StartsAt({32768 * 3 + 4096, 32768 * 10 + 4096}), 4096, 0,
       ClusterGeometry::Basis::kFallback},
      {"no starts", {}, 4096, 0, ClusterGeometry::Basis::kFallback},
  };
  for (const Case& c : cases) {
    const ClusterGeometry geometry = InferClusterGeometry(c.starts, 0, 64 * kMiB);
    EXPECT_EQ(geometry.cluster_bytes, c.bytes) << c.what;
    EXPECT_EQ(geometry.origin, c.origin) << c.what;
    EXPECT_EQ(geometry.basis, c.basis) << c.what;
    // The count is the number of whole clusters from the origin to the range end. For the first
    // case, (67108864 - 2048) / 32768 = 2047, and the part-cluster at the end is dropped.
    EXPECT_EQ(geometry.count, (64 * kMiB - c.origin) / c.bytes) << c.what;
  }
}

TEST(ClusterGeometry, ClustersAreCountedFromTheRangesFirstWholeOne) {
  // The range runs 8192 * 100 + 100 bytes past its start. The trailing 100 bytes are no whole
  // cluster, so the count is 100.
  const ClusterGeometry geometry =
      InferClusterGeometry(StartsAt({1'000'448 + 8192, 1'000'448 + 16384, 1'000'448 + 65536, 1'000'448 + 73728,
                                     1'000'448 + 8192 * 40, 1'000'448 + 8192 * 41}),
                           1'000'448, 1'000'448 + 8192 * 100 + 100);
  EXPECT_EQ(geometry.cluster_bytes, 8192u);
  EXPECT_EQ(geometry.origin, 1'000'448u);
  EXPECT_EQ(geometry.count, 100u);
  // ClusterOf maps any byte inside a cluster to its index counted from the origin.
  // ClusterStartingAt accepts only an offset on a cluster boundary, so an offset 512 bytes in
  // gives nullopt.
  EXPECT_EQ(geometry.ClusterOf(1'000'448 + 8192 * 2 + 5), 2u);
  EXPECT_EQ(geometry.ClusterStartingAt(1'000'448 + 8192 * 2), 2u);
  EXPECT_EQ(geometry.ClusterStartingAt(1'000'448 + 8192 * 2 + 512), std::nullopt);
  EXPECT_EQ(geometry.ClusterOf(1'000'448 + 8192 * 100), std::nullopt);  // the part-cluster at the end
  // An offset before the origin lies in no cluster.
  EXPECT_EQ(geometry.ClusterOf(1'000'000), std::nullopt);
}

// A movie box header: size, "moov", then its first child's header.
std::vector<std::byte> MovieBox(std::uint64_t size, bool large = false) {
  // Every field is written big-endian, most significant byte first. The result is 16 bytes, or 24
  // when the size is large.
  std::vector<std::byte> box;
  const auto put32 = [&](std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) box.push_back(std::byte(v >> shift));
  };
  // A size field of 1 marks a large box, whose real 64-bit size follows the type.
  put32(large ? 1 : static_cast<std::uint32_t>(size));
  for (const char c : std::string_view("moov")) box.push_back(std::byte(c));
  if (large) {
    put32(static_cast<std::uint32_t>(size >> 32));
    put32(static_cast<std::uint32_t>(size));
  }
  // The child's size is capped at 108 and otherwise fills what the parent leaves after its own
  // header. MovieBox(12) gives a child of 4 bytes, which is less than a child's header.
  put32(static_cast<std::uint32_t>(std::min<std::uint64_t>(108, size - (large ? 16 : 8))));
  for (const char c : std::string_view("mvhd")) box.push_back(std::byte(c));
  return box;
}

TEST(ClusterIndexBuilder, FindsMovieBoxesAtAnyOffsetAndAcrossChunkBorders) {
  constexpr std::size_t kChunk = 4096;
  constexpr std::size_t kChunks = 4;
  struct Case {
    std::size_t at;
    bool large;
  };
  // Inside a chunk at each of 65 offsets in a row (the search tests 64 at once), at
  // its very start and end, and with every split of the header over a border.
  std::vector<Case> cases = {{0, false}, {kChunk * 2 + 7, true}};
  // Alternating large and small headers makes both layouts appear across the run of offsets.
  for (std::size_t at = 100; at < 100 + 65; ++at) cases.push_back({at, at % 2 == 0});
  // Offsets 1 to 24 bytes before the first chunk's end split the header, which is at most 24 bytes
  // long, at every point across the border.
  for (std::size_t back = 1; back <= 24; ++back) cases.push_back({kChunk - back, back % 2 == 0});
  for (const Case& c : cases) {
    std::vector<std::byte> medium(kChunk * kChunks);
    const std::vector<std::byte> box = MovieBox(2000, c.large);
    std::memcpy(medium.data() + c.at, box.data(), box.size());
    // The builder covers the whole medium, has no sector test (nullptr) and no file system, and
    // looks only for moov boxes.
    ClusterIndexBuilder builder(0, medium.size(), nullptr, std::nullopt, {FourCc("moov")});
    for (std::size_t i = 0; i < kChunks; ++i)
      builder.TakeChunk(i * kChunk, std::span<const std::byte>(medium).subspan(i * kChunk, kChunk));
    // Finish is called on an rvalue, so the builder is not used after it.
    const ClusterIndex index = std::move(builder).Finish();
    ASSERT_EQ(index.Boxes().size(), 1u) << "at " << c.at;
    EXPECT_EQ(index.Boxes()[0].offset, c.at);
    EXPECT_EQ(index.Boxes()[0].size, 2000u);
    EXPECT_EQ(index.Boxes()[0].header_bytes, c.large ? 16u : 8u);
  }
}

TEST(ClusterIndexBuilder, LettersThatOnlySpellTheTypeAreNoBox) {
  std::vector<std::byte> medium(8192);
  const auto put = [&](std::size_t at, std::vector<std::byte> bytes) {
    std::memcpy(medium.data() + at, bytes.data(), bytes.size());
  };
  std::vector<std::byte> text;
  for (const char c : std::string_view("the moov word in text")) text.push_back(std::byte(c));
  put(100, text);
  put(1000, MovieBox(12));      // too small for its child
  put(2000, MovieBox(100000));  // runs past the range
  std::vector<std::byte> bad_child = MovieBox(500);
  // In the small layout, byte 12 is where the child's type begins, after the 4-byte size, "moov"
  // and the child's 4-byte size.
  bad_child[12] = std::byte{0x01};  // the child's type is no four letters
  put(3000, bad_child);
  put(5000, MovieBox(3000));  // the one box
  ClusterIndexBuilder builder(0, medium.size(), nullptr, std::nullopt, {FourCc("moov")});
  builder.TakeChunk(0, medium);
  const ClusterIndex index = std::move(builder).Finish();
  ASSERT_EQ(index.Boxes().size(), 1u);
  EXPECT_EQ(index.Boxes()[0].offset, 5000u);
}

TEST(ClusterIndexBuilder, KeepsABoundedNumberOfBoxesAndStarts) {
  // A medium of nothing but movie boxes and file starts.
  std::vector<std::byte> medium(64 * 512);
  // Placing a 24-byte box every 32 bytes gives 32768 / 32 = 1024 boxes.
  for (std::size_t at = 0; at + 24 <= medium.size(); at += 32) {
    const std::vector<std::byte> box = MovieBox(24);
    std::memcpy(medium.data() + at, box.data(), box.size());
  }
  // The sector test calls every sector a start. That makes 64 starts from the 64 sectors of 512
  // bytes, against a limit of 10.
  ClusterIndexBuilder builder(
      0, medium.size(), [](const std::uint8_t*) { return std::optional<std::uint32_t>(7); }, std::nullopt,
      {FourCc("moov")}, ClusterIndexBuilder::Limits{.max_starts = 10, .max_boxes = 100});
  builder.TakeChunk(0, medium);
  const ClusterIndex index = std::move(builder).Finish();
  EXPECT_EQ(index.Boxes().size(), 100u);
  EXPECT_EQ(index.FileStarts().size(), 10u);
  // dropped sums what both limits turned away: (1024 - 100) + (64 - 10) = 978.
  EXPECT_EQ(index.dropped, (medium.size() / 32 - 100) + (64 - 10));
}

TEST(ClusterIndex, StartsLiveAndTakenClustersAreKeptApart) {
  FileSystemClusters fs;
  fs.file_system = "exFAT";
  fs.geometry = {.origin = 4096, .cluster_bytes = 8192, .count = 10, .basis = ClusterGeometry::Basis::kFileSystem};
  // Clusters 1 and 2 are held by live files, so they never count as free.
  fs.live = {false, true, true, false, false, false, false, false, false, false};
  // With a file system given, the index keeps its geometry as given, which the check on Geometry
  // confirms.
  ClusterIndexBuilder builder(0, 4096 + 8192 * 10,
                              [](const std::uint8_t* sector) -> std::optional<std::uint32_t> {
                                if (sector[0] == 0xFF) return 3;
                                return std::nullopt;
                              },
                              fs, {});
  std::vector<std::byte> medium(4096 + 8192 * 10);
  medium[4096 + 8192 * 4] = std::byte{0xFF};        // a start on cluster 4
  medium[4096 + 8192 * 6 + 512] = std::byte{0xFF};  // one inside cluster 6
  builder.TakeChunk(0, medium);
  ClusterIndex index = std::move(builder).Finish();
  EXPECT_EQ(index.FileSystem(), "exFAT");
  EXPECT_EQ(index.Geometry(), fs.geometry);
  // Both signatures are kept as starts, but only the one on a cluster boundary marks its cluster
  // as starting a file.
  EXPECT_EQ(index.FileStarts().size(), 2u);
  EXPECT_EQ(index.FileStarts()[0], (FileStart{4096 + 8192 * 4, 3, 0}));
  EXPECT_TRUE(index.StartsFile(4));
  EXPECT_FALSE(index.StartsFile(6));
  EXPECT_FALSE(index.Free(1));  // live
  EXPECT_TRUE(index.Free(4));   // a start is only a hint
  // Take marks clusters 7 and 8 taken and leaves 9 free.
  index.Take(7, 2);
  EXPECT_FALSE(index.Free(7));
  EXPECT_FALSE(index.Free(8));
  EXPECT_TRUE(index.Free(9));
  EXPECT_FALSE(index.Free(10));  // past the range
  index.Take(9, 100);            // clipped at the range's end
  EXPECT_FALSE(index.Free(9));
}

TEST(FileSystemClusters, ExfatAndFatVolumesGiveTheirClustersAndWhatLiveFilesHold) {
  {
    test::TestDisk disk(test::ExfatFixture("exfat-card.img"));
    const std::uint64_t start = test::kExfatCardPartitionStart;
    // The range bounds are sector numbers. The origin is (start + 4096) * 512 bytes, so the
    // cluster heap begins 4096 sectors into the partition.
    const auto fs = ReadFileSystemClusters(disk.Sectors(), disk.Path(), start, start + 229376);
    ASSERT_TRUE(fs);
    EXPECT_EQ(fs->file_system, "exFAT");
    EXPECT_EQ(fs->geometry.cluster_bytes, 32768u);  // fsstat: cluster size 32768, heap at 4096
    EXPECT_EQ(fs->geometry.origin, (start + 4096) * 512);
    EXPECT_EQ(fs->geometry.count, 3520u);  // clusters 2 - 3521
    ASSERT_EQ(fs->live.size(), 3520u);
    // With 32768-byte clusters of 64 sectors each, sector 5120 lies in cluster (5120 - 4096) / 64
    // = 16 of the heap.
    EXPECT_TRUE(fs->live[(5120 - 4096) / 64]);   // istat: IMG_0001.JPG, a live file
    EXPECT_FALSE(fs->live[(5376 - 4096) / 64]);  // istat: IMG_0003.JPG, deleted
  }
  {
    test::TestDisk disk(std::filesystem::path(PELLORA_FAT_FIXTURES) / "fat32-deleted-tree.img");
    const auto fs = ReadFileSystemClusters(disk.Sectors(), disk.Path(), 0, 81920);
    ASSERT_TRUE(fs);
    EXPECT_EQ(fs->file_system, "FAT32");
    EXPECT_EQ(fs->geometry.cluster_bytes, 512u);  // fsstat: data area from 1292, clusters 2 - 80629
    EXPECT_EQ(fs->geometry.origin, 1292u * 512);
    EXPECT_EQ(fs->geometry.count, 80628u);
    ASSERT_EQ(fs->live.size(), 80628u);
    // At 512 bytes a cluster is one sector, so live is indexed by the sector number less the data
    // area's first sector, 1292.
    EXPECT_TRUE(fs->live[1305 - 1292]);   // a kept document
    EXPECT_FALSE(fs->live[2219 - 1292]);  // a deleted photo
  }
  {
    // A range that begins with no boot sector.
    test::TestDisk disk(test::ExfatFixture("exfat-card.img"));
    EXPECT_FALSE(ReadFileSystemClusters(disk.Sectors(), disk.Path(), 1, 1000));
  }
}

}  // namespace
}  // namespace pellora
