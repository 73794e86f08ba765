// Photos by real encoders (tests/fixtures/make-jpeg-fixtures) laid on a small medium in pieces,
// with foreign bytes between and inside them, and rebuilt from their decode.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "rebuild/jpeg_rebuild.hpp"
#include "storage/source.hpp"
#include "support/temp_dir.hpp"

namespace pellora {
namespace {

using Bytes = std::vector<std::byte>;

// Each cluster is 4096 bytes and the medium has 64 of them, so a scene's medium is 262144 bytes
// and every layout, foreign bytes included, has to fit inside it.
constexpr std::uint32_t kCluster = 4096;
constexpr std::uint64_t kClusters = 64;

// Each name is a file under tests/fixtures/jpeg; the first test lays out every one of them in
// every layout of kLayouts.
constexpr const char* kPhotos[] = {"baseline.jpg", "progressive.jpg",   "restart-rows.jpg",        "restart-blocks.jpg",
                                   "grey.jpg",     "optimised-444.jpg", "progressive-restart.jpg", "camera.jpg"};

// The file comes back as text and its chars are reinterpreted as bytes, so the vector holds the
// file exactly, byte for byte.
Bytes Load(const char* name) {
  const std::string text = test::ReadFile(std::filesystem::path(PELLORA_SOURCE_DIR) / "tests/fixtures/jpeg" / name);
  const auto* begin = reinterpret_cast<const std::byte*>(text.data());
  return Bytes(begin, begin + text.size());
}

// Keeps only the low byte of each Mersenne Twister draw, so the same seed always gives the same
// bytes and every scene's background (seed 7) can be reproduced.
void Random(std::span<std::byte> out, unsigned seed) {
  std::mt19937 rng(seed);
  for (std::byte& b : out) b = static_cast<std::byte>(rng() & 0xFF);
}

// What a file system's block of block numbers looks like: small numbers, little-endian.
void BlockNumbers(std::span<std::byte> out, std::uint32_t first) {
  // Writes consecutive 32-bit numbers, low byte first; with first 300 the bytes are 2C 01 00 00,
  // then 2D 01 00 00, and so on. A tail shorter than four bytes is left as it was.
  for (std::size_t i = 0; i + 4 <= out.size(); i += 4) {
    const std::uint32_t n = first + static_cast<std::uint32_t>(i / 4);
    for (std::size_t k = 0; k < 4; ++k) out[i + k] = static_cast<std::byte>((n >> (8 * k)) & 0xFF);
  }
}

// The terminating NUL is skipped, so the pattern is 57 printable characters with a newline,
// repeated from the first byte.
void Text(std::span<std::byte> out) {
  static constexpr char kLine[] = "The quick brown fox jumps over the lazy dog; 0123456789.\n";
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::byte>(kLine[i % (sizeof(kLine) - 1)]);
}

// One photo laid out on a noisy medium: start is the byte offset of the photo's head piece, starts
// collects every file start given to the index, and live holds one flag per cluster, all false,
// passed as they are.
struct Scene {
  Bytes photo;
  std::shared_ptr<std::vector<std::byte>> medium = std::make_shared<std::vector<std::byte>>(kClusters * kCluster);
  std::uint64_t start = 0;
  std::vector<FileStart> starts;
  std::vector<bool> live = std::vector<bool>(kClusters, false);

  // The medium is filled with random bytes before anything is laid, so every cluster no Put writes
  // holds noise.
  explicit Scene(const char* name) : photo(Load(name)) { Random(*medium, 7); }

  // Cluster c must be below kClusters, or the subspan reaches past the medium.
  std::span<std::byte> Cluster(std::uint64_t c) {
    return std::span<std::byte>(*medium).subspan(c * kCluster, kCluster);
  }
  // Rounds up: a 10000-byte photo takes 3 clusters.
  std::uint64_t PhotoClusters() const { return (photo.size() + kCluster - 1) / kCluster; }
  // The photo's clusters [first, first + count) at medium cluster `at` (count 0: the rest).
  void Put(std::uint64_t first, std::uint64_t count, std::uint64_t at) {
    // With a 5-cluster photo, Put(2, 0, at) copies photo clusters 2, 3 and 4 to at, at+1 and at+2;
    // a count past the photo's end is cut to its last cluster.
    const std::uint64_t end = count == 0 ? PhotoClusters() : std::min(PhotoClusters(), first + count);
    for (std::uint64_t k = first; k < end; ++k) {
      const std::size_t from = k * kCluster;
      // The last cluster may be partial; zeroing it first leaves zeros after the photo instead of
      // noise.
      const std::size_t bytes = std::min<std::size_t>(kCluster, photo.size() - from);
      std::span<std::byte> cluster = Cluster(at + k - first);
      std::fill(cluster.begin(), cluster.end(), std::byte{0});
      std::memcpy(cluster.data(), photo.data() + from, bytes);
    }
    // Only laying the head records a file start. With at 10, start becomes 40960.
    if (first == 0) {
      start = at * kCluster;
      starts.push_back({start, 0});
    }
  }
  // The photo in one run at cluster `at`, with `foreign` bytes (made by `fill`) inserted at its
  // offset `where`.
  void PutWithBlock(std::uint64_t at, std::size_t where, std::size_t foreign,
                    const std::function<void(std::span<std::byte>)>& fill) {
    // The photo's first `where` bytes, then the foreign block, then the rest of the photo, padded
    // with zeros to whole clusters; the padded run must fit on the medium from cluster at onward.
    Bytes laid(photo.begin(), photo.begin() + static_cast<std::ptrdiff_t>(where));
    Bytes block(foreign);
    fill(block);
    laid.insert(laid.end(), block.begin(), block.end());
    laid.insert(laid.end(), photo.begin() + static_cast<std::ptrdiff_t>(where), photo.end());
    const std::size_t padded = (laid.size() + kCluster - 1) / kCluster * kCluster;
    laid.resize(padded, std::byte{0});
    std::memcpy(medium->data() + at * kCluster, laid.data(), laid.size());
    start = at * kCluster;
    starts.push_back({start, 0});
  }

  // The rebuild as returned, with the bytes of its runs read back in order so they can be compared
  // with photo.
  struct Outcome {
    JpegRebuild rebuild;
    Bytes bytes;  // what the runs hold
  };
  // The index is built from the geometry, the live flags and the recorded starts. The whole medium
  // is noted as possible scan data, and candidates come from both. The photo is then checked as
  // one run from start to the end of the medium.
  Outcome Rebuild() {
    ClusterGeometry geometry;
    geometry.cluster_bytes = kCluster;
    geometry.count = kClusters;
    const ClusterIndex index(geometry, live, starts, {});
    MemorySource source(medium);
    ScanDataMap map(0, medium->size());
    map.Note(0, *medium);
    const std::vector<std::uint64_t> candidates = JpegCandidates(index, map);
    // With start 40960, limit is 262144 - 40960 = 221184 bytes.
    const std::uint64_t limit = medium->size() - start;
    const JpegCheck one_run = CheckJpegPieces(source, std::vector<MediumRun>{{start, limit}});
    // Every scene breaks the photo's single run; RebuildJpeg is handed this failed check as its
    // starting point.
    EXPECT_EQ(one_run.outcome, JpegOutcome::kBroken);
    Outcome outcome;
    outcome.rebuild = RebuildJpeg(index, source, candidates, map, start, limit, one_run, PieceSearchBudget{}, {});
    // Runs are joined in the order the rebuild lists them, so a correct result equals the photo
    // only if that order is right.
    for (const MediumRun& run : outcome.rebuild.runs)
      outcome.bytes.insert(outcome.bytes.end(), medium->begin() + static_cast<std::ptrdiff_t>(run.offset),
                           medium->begin() + static_cast<std::ptrdiff_t>(run.offset + run.length));
    return outcome;
  }
  // Clusters that hold the photo's headers, so that its first piece reaches into its data.
  std::uint64_t HeadClusters() const {
    // Walks the marker segments after SOI, reading each big-endian length, which counts itself. At
    // SOS (0xDA) it returns the clusters up to and including the first scan byte: an SOS at 600
    // with length 12 gives (600 + 2 + 12) / 4096 + 1 = 1. Returns 1 when no SOS is found.
    for (std::size_t at = 2; at + 4 < photo.size();) {
      const std::size_t length =
          std::to_integer<std::size_t>(photo[at + 2]) << 8 | std::to_integer<std::size_t>(photo[at + 3]);
      if (std::to_integer<int>(photo[at + 1]) == 0xDA) return (at + 2 + length) / kCluster + 1;
      at += 2 + length;
    }
    return 1;
  }
};

// A named way of placing the photo, with the number of runs the rebuild should return for it.
struct Layout {
  const char* what;
  std::function<void(Scene&)> lay_out;
  std::size_t pieces;  // the runs the photo comes back in
};

const Layout kLayouts[] = {
    {"two pieces around another file's cluster",
     [](Scene& s) {
       // With head 1, the head goes at cluster 10 and the rest from 13, leaving noise in clusters
       // 11 and 12.
       const std::uint64_t head = s.HeadClusters();
       s.Put(0, head, 10);
       s.Put(head, 0, 12 + head);
     },
     2},
    {"three pieces, forward",
     [](Scene& s) {
       // With head 1, the pieces lie at cluster 10, at 14 and from 21, with noise between them.
       const std::uint64_t head = s.HeadClusters();
       s.Put(0, head, 10);
       s.Put(head, 1, 13 + head);
       s.Put(head + 1, 0, 20 + head);
     },
     3},
    {"the second piece before the first, past a text file's cluster",
     [](Scene& s) {
       // The rest of the photo goes to cluster 5, before its head at 40, so it must fit in
       // clusters 5 to 39. Text fills the cluster right after the head.
       const std::uint64_t head = s.HeadClusters();
       s.Put(0, head, 40);
       Text(s.Cluster(40 + head));
       s.Put(head, 0, 5);
     },
     2},
    {"a block of numbers inside the run, as a file system's indirect block",
     [](Scene& s) {
       // The 1024 number bytes start 1024 bytes into the first cluster after the headers, so every
       // photo byte after them is moved 1024 bytes on.
       s.PutWithBlock(10, s.HeadClusters() * kCluster + 1024, 1024, [](auto b) { BlockNumbers(b, 300); });
     },
     2},
    {"4 KiB of another file's bytes inside the run",
     [](Scene& s) { s.PutWithBlock(10, s.HeadClusters() * kCluster + 2048, 4096, [](auto b) { Random(b, 99); }); }, 2},
};

// Every photo in every layout must come back complete, in the expected count of runs, at the
// photo's length and with identical bytes.
TEST(JpegRebuild, PhotosInPiecesComeBackByteForByte) {
  for (const char* name : kPhotos) {
    for (const Layout& layout : kLayouts) {
      SCOPED_TRACE(std::string(name) + ": " + layout.what);
      // A fresh scene for each case, so no starts or laid bytes carry over between cases.
      Scene scene(name);
      layout.lay_out(scene);
      const Scene::Outcome outcome = scene.Rebuild();
      ASSERT_TRUE(outcome.rebuild.complete);
      EXPECT_EQ(outcome.rebuild.runs.size(), layout.pieces);
      EXPECT_EQ(outcome.rebuild.length, scene.photo.size());
      EXPECT_TRUE(outcome.bytes == scene.photo);
    }
  }
}

// The head goes at 20, one cluster at 30, one at 8 (before the head) and the rest from 50, so the
// rest must fit in clusters 50 to 63.
TEST(JpegRebuild, FourPiecesOfALargerPhoto) {
  Scene scene("camera.jpg");
  ASSERT_GE(scene.PhotoClusters(), scene.HeadClusters() + 3);
  const std::uint64_t head = scene.HeadClusters();
  scene.Put(0, head, 20);
  scene.Put(head, 1, 30);
  scene.Put(head + 1, 1, 8);
  scene.Put(head + 2, 0, 50);
  const Scene::Outcome outcome = scene.Rebuild();
  ASSERT_TRUE(outcome.rebuild.complete);
  EXPECT_EQ(outcome.rebuild.runs.size(), 4u);
  EXPECT_TRUE(outcome.bytes == scene.photo);
}

// Only the head is laid and every other cluster is noise, so no rebuild may complete or return
// runs.
TEST(JpegRebuild, APhotoWhoseRestIsGoneIsNotCompleted) {
  for (const char* name : kPhotos) {
    SCOPED_TRACE(name);
    Scene scene(name);
    scene.Put(0, scene.HeadClusters(), 10);
    // The rest was overwritten: only its first piece is on the medium. A piece of another photo
    // (the same photo's head again would be a start) lies free elsewhere.
    const Scene::Outcome outcome = scene.Rebuild();
    EXPECT_FALSE(outcome.rebuild.complete);
    EXPECT_TRUE(outcome.rebuild.runs.empty());
  }
}

TEST(JpegRebuild, ASearchOverNothingButHeadersEndsAtOnce) {
  // Every cluster starts a photo: none is a candidate, so every photo's search ends at once.
  Scene scene("baseline.jpg");
  // Copies baseline.jpg's first 4096 bytes into each cluster and records each one as a start; this
  // needs a photo of at least one cluster.
  for (std::uint64_t c = 0; c < kClusters; ++c) {
    std::memcpy(scene.Cluster(c).data(), scene.photo.data(), kCluster);
    scene.starts.push_back({c * kCluster, 0});
  }
  scene.start = 0;
  const Scene::Outcome outcome = scene.Rebuild();
  EXPECT_FALSE(outcome.rebuild.complete);
  // With no candidate cluster, not one piece is checked.
  EXPECT_EQ(outcome.rebuild.search.checks, 0u);
}

TEST(JpegRebuild, ScanDataIsToldFromWhatIsNot) {
  Bytes sector(512);
  const auto looks = [&] { return LooksLikeScanData(sector); };
  Random(sector, 1);
  // Every 0xFF is followed by 0x00, the way JPEG stuffs entropy-coded data; a 0xFF in the last
  // byte stays unstuffed.
  for (std::size_t i = 0; i + 1 < sector.size(); ++i)
    if (sector[i] == std::byte{0xFF}) sector[i + 1] = std::byte{0x00};
  EXPECT_TRUE(looks()) << "dense data with its 0xFF bytes stuffed";
  sector[100] = std::byte{0xFF};
  // 0xD3 lies in the restart range 0xD0 to 0xD7.
  sector[101] = std::byte{0xD3};
  EXPECT_TRUE(looks()) << "a restart marker";
  sector[101] = std::byte{0xE1};
  EXPECT_FALSE(looks()) << "an APP1 marker never stands inside scan data";
  sector[101] = std::byte{0xD9};
  EXPECT_TRUE(looks()) << "an EOI, then anything";
  std::fill(sector.begin(), sector.end(), std::byte{0});
  EXPECT_FALSE(looks()) << "blank";
  std::fill(sector.begin(), sector.end(), std::byte{0xFF});
  EXPECT_FALSE(looks()) << "erased";
  Text(sector);
  EXPECT_FALSE(looks()) << "text";
  BlockNumbers(sector, 1000);
  EXPECT_FALSE(looks()) << "block numbers";
}

}  // namespace
}  // namespace pellora
