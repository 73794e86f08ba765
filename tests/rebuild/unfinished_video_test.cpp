// Clips their camera never finished (cut before the movie box): rebuilt from a whole clip of the
// same camera found beside them, sample for sample as the camera wrote them; a clip no reference
// fits, and bytes that are no video, are left alone.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>

#include "rebuild/iso_boxes.hpp"
#include "rebuild/movie_writer.hpp"
#include "rebuild/reference_clip.hpp"
#include "rebuild/sample_tables.hpp"
#include "rebuild/unfinished_video.hpp"
#include "storage/source.hpp"

namespace pellora {
namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const fs::path kTruth = fs::path(PELLORA_SOURCE_DIR) / "tests/fixtures/unfinished";

// A clip of the card: where it lies, how long it is, the whole clip it was cut from.
struct CardClip {
  std::string name;
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
  std::uint64_t original = 0;
  std::string kind;
  std::string sibling;
};

struct Card {
  std::shared_ptr<std::vector<std::byte>> bytes = std::make_shared<std::vector<std::byte>>();
  std::map<std::string, CardClip> clips;

  std::span<const std::byte> Bytes(const CardClip& clip) const {
    return std::span<const std::byte>(*bytes).subspan(clip.offset, clip.length);
  }
};

const Card& TheCard() {
  static const Card card = [] {
    Card made;
    const std::string image = ReadText(fs::path(PELLORA_UNFINISHED_FIXTURES) / "unfinished-card.img");
    made.bytes->resize(image.size());
    std::memcpy(made.bytes->data(), image.data(), image.size());
    std::istringstream lines(ReadText(kTruth / "unfinished-card.truth"));
    for (std::string line; std::getline(lines, line);) {
      std::istringstream fields(line);
      CardClip clip;
      fields >> clip.name >> clip.offset >> clip.length >> clip.original >> clip.kind >> clip.sibling;
      made.clips[clip.name] = clip;
    }
    return made;
  }();
  return card;
}

// The original's video samples: offset and size, as ffprobe listed them.
std::vector<std::pair<std::uint64_t, std::uint64_t>> Packets(const std::string& stem) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> packets;
  std::istringstream lines(ReadText(kTruth / (stem + ".packets")));
  for (std::uint64_t offset = 0, size = 0; lines >> offset >> size;) packets.emplace_back(offset, size);
  return packets;
}

ReferenceClip Reference(const std::string& name) {
  const Card& card = TheCard();
  const auto clip = card.Bytes(card.clips.at(name));
  MemorySource file(std::make_shared<std::vector<std::byte>>(clip.begin(), clip.end()));
  auto reference = ReadReferenceFile(file);
  EXPECT_TRUE(reference) << name;
  return reference.value_or(ReferenceClip{});
}

UnfinishedVideo Rebuild(const std::string& name, const std::vector<ReferenceClip>& references) {
  const Card& card = TheCard();
  MemorySource medium(card.bytes);
  const CardClip& clip = card.clips.at(name);
  return RebuildUnfinishedVideo(medium, clip.offset, card.bytes->size() - clip.offset, references, {});
}

TEST(UnfinishedVideo, EveryCutClipComesBackSampleForSampleWithItsSiblingFoundAmongAll) {
  const std::vector<ReferenceClip> all = {Reference("S264.MP4"), Reference("S265.MP4"), Reference("SPCM.MOV")};
  for (const auto& [name, clip] : TheCard().clips) {
    if (clip.kind != "cut" || clip.sibling == "-") continue;
    SCOPED_TRACE(name);
    const UnfinishedVideo video = Rebuild(name, all);
    ASSERT_EQ(video.end, UnfinishedEnd::kRebuilt) << video.detail;
    ASSERT_TRUE(video.reference);
    const std::string sibling[] = {"S264.MP4", "S265.MP4", "SPCM.MOV"};
    EXPECT_EQ(sibling[*video.reference], clip.sibling);

    // The pictures whose every byte was written before the cut: all but at most the last one.
    const std::string stem = name.substr(0, name.find('_'));
    const auto packets = Packets(stem);
    std::size_t present = 0;
    while (present < packets.size() && packets[present].first + packets[present].second <= clip.length) ++present;
    EXPECT_GE(video.frames + 1, present);
    EXPECT_LE(video.frames, present);

    // The new movie box lists those samples where the camera put them, and no byte past the cut.
    std::vector<std::byte> file(video.head);
    const auto data = TheCard().Bytes(clip).subspan(video.head.size(), video.data.length);
    file.insert(file.end(), data.begin(), data.end());
    const std::uint64_t data_end = file.size();
    EXPECT_LE(data_end, clip.length);
    file.insert(file.end(), video.movie.begin(), video.movie.end());
    const auto mdat = BoxAt(file, video.head.size() - 8);
    ASSERT_TRUE(mdat);
    EXPECT_EQ(mdat->End(), data_end);
    const auto movie = ParseMovie(std::span<const std::byte>(file).subspan(data_end));
    ASSERT_TRUE(movie);
    ASSERT_GE(movie->tracks.size(), 2u) << "pictures and sound";
    const TrackTables& pictures = movie->tracks[0];
    ASSERT_EQ(pictures.sample_count, video.frames);
    const auto layout = LayOut(*movie, video.head.size(), data_end);
    ASSERT_TRUE(layout);
    std::size_t picture = 0;
    for (const MediaPiece& piece : layout->pieces) {
      if (piece.track != 0) continue;
      ASSERT_LT(picture, packets.size());
      EXPECT_EQ(piece.offset, packets[picture].first) << "picture " << picture;
      EXPECT_EQ(piece.size, packets[picture].second) << "picture " << picture;
      ++picture;
    }
    EXPECT_EQ(video.detail, RebuiltVideoText(video.frames, video.seconds));
  }
}

TEST(UnfinishedVideo, LeftAloneWithoutAReferenceOfItsCameraOrWithoutPictures) {
  // The only H.264 + AAC clip of another size: its structure walks, its pictures do not decode.
  EXPECT_EQ(Rebuild("DLONE_1.MP4", {Reference("S264.MP4"), Reference("SPCM.MOV")}).end, UnfinishedEnd::kNoReference);
  // H.265 pictures and only H.264 cameras.
  EXPECT_EQ(Rebuild("B265_2.MP4", {Reference("S264.MP4")}).end, UnfinishedEnd::kNoReference);
  EXPECT_EQ(Rebuild("A264_1.MP4", {}).end, UnfinishedEnd::kNoReference);

  // A media data box of random bytes after a file type box.
  auto bytes = std::make_shared<std::vector<std::byte>>(1u << 20);
  std::mt19937 random(39);
  for (std::byte& b : *bytes) b = static_cast<std::byte>(random());
  const std::uint8_t head[] = {0, 0, 0, 16, 'f', 't', 'y', 'p', 'i', 's', 'o', 'm',
                               0, 0, 2, 0,  0,   0,   0,   0,   'm', 'd', 'a', 't'};
  std::memcpy(bytes->data(), head, sizeof head);
  MemorySource medium(bytes);
  const UnfinishedVideo random_data =
      RebuildUnfinishedVideo(medium, 0, bytes->size(), std::vector<ReferenceClip>{Reference("S264.MP4")}, {});
  EXPECT_EQ(random_data.end, UnfinishedEnd::kNoFrames);
  EXPECT_EQ(random_data.detail, "not rebuilt: no frames");

  // A whole clip has its movie box: nothing to rebuild.
  EXPECT_EQ(Rebuild("S264.MP4", {Reference("S265.MP4")}).end, UnfinishedEnd::kNotUnfinished);
}

}  // namespace
}  // namespace pellora
