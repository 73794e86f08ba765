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

#include <nlohmann/json.hpp>

#include "carving/video_rebuilder.hpp"
#include "rebuild/iso_boxes.hpp"
#include "rebuild/movie_writer.hpp"
#include "rebuild/reference_clip.hpp"
#include "rebuild/sample_tables.hpp"
#include "rebuild/unfinished_video.hpp"
#include "storage/source.hpp"
#include "support/cli_runner.hpp"
#include "support/temp_dir.hpp"

namespace pellora {
namespace {

namespace fs = std::filesystem;

// Reads the whole file in binary mode into a string.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Holds the truth files: .truth lists the clips on a card, .packets lists a whole clip's video
// samples and .telemetry a clip's telemetry samples.
const fs::path kTruth = fs::path(PELLORA_SOURCE_DIR) / "tests/fixtures/unfinished";

// A clip of the card: where it lies, how long it is, the whole clip it was cut from.
struct CardClip {
  // Key of the clip in Card::clips and in the truth file.
  std::string name;
  // Byte offset of the clip on the card image.
  std::uint64_t offset = 0;
  // Bytes of the clip on the card; for a cut clip, this is where the cut falls.
  std::uint64_t length = 0;
  // Length of the whole clip it was cut from.
  std::uint64_t original = 0;
  // "cut" or "whole", as the tests test it.
  std::string kind;
  // Name of the whole clip expected to match as reference, or "-" when none should.
  std::string sibling;
};

// The image bytes are shared so that a MemorySource can read them without a copy.
struct Card {
  std::shared_ptr<std::vector<std::byte>> bytes = std::make_shared<std::vector<std::byte>>();
  std::map<std::string, CardClip> clips;

  // The clip must lie inside the image.
  std::span<const std::byte> Bytes(const CardClip& clip) const {
    return std::span<const std::byte>(*bytes).subspan(clip.offset, clip.length);
  }
};

// Built once on first use. Each truth line gives name, offset, length, original, kind and sibling,
// separated by whitespace; a later line with the same name replaces an earlier one.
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
  // Offset and size pairs are read until an extraction fails.
  for (std::uint64_t offset = 0, size = 0; lines >> offset >> size;) packets.emplace_back(offset, size);
  return packets;
}

// Copies the clip into a source of its own, so the reference reads it as a standalone file
// starting at offset 0. A failed read fails the test and yields a default ReferenceClip.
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
  // The region given runs from the clip to the end of the card, past the clip's length, so the
  // bytes of later clips can be reached; ExpectTheCameraSamples then checks that nothing past the
  // cut was used.
  return RebuildUnfinishedVideo(medium, clip.offset, card.bytes->size() - clip.offset, references, {});
}

// The rebuilt `file` (its media data box's payload from `data_begin` to `data_end`, the new movie
// box after it) of the clip `name` cut at `cut`: the pictures whose every byte was written before
// the cut (all but at most the last one), listed where the camera put them, no byte past the cut.
void ExpectTheCameraSamples(std::span<const std::byte> file, std::uint64_t data_begin, std::uint64_t data_end,
                            const std::string& name, std::uint64_t cut, std::uint64_t frames) {
  // "A264_2.MP4" gives stem "A264", whose packets list the whole clip; a name without an
  // underscore, such as "GOPR0002", is kept whole.
  const std::string stem = name.substr(0, name.find('_'));
  const auto packets = Packets(stem);
  std::size_t present = 0;
  while (present < packets.size() && packets[present].first + packets[present].second <= cut) ++present;
  EXPECT_LE(data_end, cut);
  // The media data box's 8-byte header lies just before its payload, and the box must end exactly
  // where the data ends.
  const auto mdat = BoxAt(file, data_begin - 8);
  ASSERT_TRUE(mdat);
  EXPECT_EQ(mdat->End(), data_end);
  // The new movie box must start right where the media data ends.
  const auto movie = ParseMovie(file.subspan(data_end));
  ASSERT_TRUE(movie);
  ASSERT_GE(movie->tracks.size(), 2u) << "pictures and sound";
  const TrackTables& pictures = movie->tracks[0];
  EXPECT_EQ(pictures.sample_count, frames);
  // Together with the check below, this allows present or present - 1 pictures, never more than
  // were written.
  EXPECT_GE(pictures.sample_count + 1, present);
  EXPECT_LE(pictures.sample_count, present);
  const auto layout = LayOut(*movie, data_begin, data_end);
  ASSERT_TRUE(layout);
  std::size_t picture = 0;
  // Pieces of other tracks are skipped; the picture pieces are matched to the camera's packets in
  // order, by offset and by size.
  for (const MediaPiece& piece : layout->pieces) {
    if (piece.track != 0) continue;
    ASSERT_LT(picture, packets.size());
    EXPECT_EQ(piece.offset, packets[picture].first) << "picture " << picture;
    EXPECT_EQ(piece.size, packets[picture].second) << "picture " << picture;
    ++picture;
  }
  EXPECT_EQ(picture, pictures.sample_count);
}

TEST(UnfinishedVideo, EveryCutClipComesBackSampleForSampleWithItsSiblingFoundAmongAll) {
  // video.reference indexes this list, so the sibling names below must stay in the same order.
  const std::vector<ReferenceClip> all = {Reference("S264.MP4"), Reference("S265.MP4"), Reference("SPCM.MOV")};
  for (const auto& [name, clip] : TheCard().clips) {
    // Whole clips and cut clips with no sibling are tested elsewhere.
    if (clip.kind != "cut" || clip.sibling == "-") continue;
    SCOPED_TRACE(name);
    const UnfinishedVideo video = Rebuild(name, all);
    ASSERT_EQ(video.end, UnfinishedEnd::kRebuilt) << video.detail;
    ASSERT_TRUE(video.reference);
    const std::string sibling[] = {"S264.MP4", "S265.MP4", "SPCM.MOV"};
    EXPECT_EQ(sibling[*video.reference], clip.sibling);

    // The file is put back together from the rewritten head, the card's own bytes after it up to
    // the end of the data, and the new movie box; the data's length is Length() minus head and
    // movie.
    std::vector<std::byte> file(video.head);
    const auto data =
        TheCard().Bytes(clip).subspan(video.head.size(), video.Length() - video.head.size() - video.movie.size());
    file.insert(file.end(), data.begin(), data.end());
    file.insert(file.end(), video.movie.begin(), video.movie.end());
    ExpectTheCameraSamples(file, video.head.size(), video.Length() - video.movie.size(), name, clip.length,
                           video.frames);
    EXPECT_EQ(video.detail, RebuiltVideoText(video.frames, video.seconds));
  }
}

TEST(UnfinishedVideo, LeftAloneWithoutAReferenceOfItsCameraOrWithoutPictures) {
  // The only H.264 + AAC clip of another size: its structure walks, its pictures do not decode.
  EXPECT_EQ(Rebuild("DLONE_1.MP4", {Reference("S264.MP4"), Reference("SPCM.MOV")}).end, UnfinishedEnd::kNoReference);
  // H.265 pictures and only H.264 cameras.
  EXPECT_EQ(Rebuild("B265_2.MP4", {Reference("S264.MP4")}).end, UnfinishedEnd::kNoReference);
  // With no reference at all, the result is the same as with a wrong one.
  EXPECT_EQ(Rebuild("A264_1.MP4", {}).end, UnfinishedEnd::kNoReference);

  // A media data box of random bytes after a file type box.
  auto bytes = std::make_shared<std::vector<std::byte>>(1u << 20);
  // 1 MiB of bytes from a fixed seed.
  std::mt19937 random(39);
  for (std::byte& b : *bytes) b = static_cast<std::byte>(random());
  // An ftyp box of 16 bytes (brand isom, minor version 0x200, no compatible brands), then an mdat
  // header of size 0, which in ISO BMFF means the box runs to the end of the file.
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

// Creates or truncates the file at path and writes the bytes in binary mode.
void WriteBytes(const fs::path& path, std::span<const std::byte> bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST(UnfinishedVideo, VideoSearchFindsTheSiblingsOnTheCardAndWritesEachRebuiltClipBesideTheOneFound) {
  test::TempDir dest;
  // The command-line search over the whole card image, reporting in JSON.
  const test::CliResult result =
      test::RunCli({"--image", (fs::path(PELLORA_UNFINISHED_FIXTURES) / "unfinished-card.img").string(), "--json",
                    "video", "--drive", "disk:0", "--dest", dest.Path().string()});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  const auto files = nlohmann::json::parse(result.out)["files"];
  std::map<std::uint64_t, std::vector<nlohmann::json>> at;
  // Reported files are grouped by their offset on the card, so each clip can be found by its truth
  // offset.
  for (const auto& file : files) at[file["offset"].get<std::uint64_t>()].push_back(file);
  for (const auto& [name, clip] : TheCard().clips) {
    SCOPED_TRACE(name);
    const auto& found = at[clip.offset];
    if (clip.kind == "whole") {
      // A whole clip is reported once, with nothing rebuilt beside it.
      EXPECT_EQ(found.size(), 1u);
      continue;
    }
    ASSERT_FALSE(found.empty());
    const auto detail = [](const nlohmann::json& file) { return file.value("detail", std::string()); };
    // A cut clip that no reference fits is only reported as found.
    if (clip.sibling == "-") {
      ASSERT_EQ(found.size(), 1u) << "a clip no reference fits is not rebuilt";
      EXPECT_EQ(detail(found[0]), "no movie box, not rebuilt: no reference clip matches");
      continue;
    }
    ASSERT_EQ(found.size(), 2u) << "the file as found, and the clip rebuilt beside it";
    // The as-found entry is told by its detail prefix and the rebuilt one is the other, whichever
    // order the report lists them in.
    const nlohmann::json& as_found = detail(found[0]).starts_with("no movie box") ? found[0] : found[1];
    const nlohmann::json& rebuilt = &as_found == &found[0] ? found[1] : found[0];
    const fs::path rebuilt_path = rebuilt["path"].get<std::string>();
    const fs::path found_path = as_found["path"].get<std::string>();
    EXPECT_EQ(rebuilt_path.parent_path(), found_path.parent_path());
    // For found "X.MP4", the rebuilt file is "X_rebuilt.MP4" in the same directory.
    EXPECT_EQ(rebuilt_path.filename().string(),
              found_path.stem().string() + "_rebuilt" + found_path.extension().string());
    EXPECT_TRUE(detail(rebuilt).starts_with("rebuilt: ")) << detail(rebuilt);
    // The as-found detail embeds the rebuilt detail and the rebuilt file's name.
    EXPECT_EQ(detail(as_found),
              "no movie box, " + detail(rebuilt) + " beside it as " + rebuilt_path.filename().string());
    EXPECT_EQ(fs::file_size(rebuilt_path), rebuilt["bytes"].get<std::uint64_t>());
    // No byte past the cut, though the cuts after it hold the very bytes the clip went on with.
    const std::string bytes = ReadText(rebuilt_path);
    // The first "mdat" marks the box type; its header starts 4 bytes before.
    const auto mdat = std::string_view(bytes).find("mdat");
    ASSERT_NE(mdat, std::string_view::npos);
    const auto box = BoxAt(std::as_bytes(std::span(bytes.data(), bytes.size())), mdat - 4);
    ASSERT_TRUE(box);
    // The media data box must end within the clip's bytes on the card.
    EXPECT_LE(box->End(), clip.length);
  }
}

// A camera that keeps telemetry between its chunks: the cut clip's "DEVC" samples come back as a
// track of their own, described as its sibling describes its own.
TEST(UnfinishedVideo, TheTelemetryOfACutClipComesBackAsItsOwnTrack) {
  const std::string text = ReadText(fs::path(PELLORA_UNFINISHED_FIXTURES) / "telemetry-card.img");
  const auto card = std::make_shared<std::vector<std::byte>>(text.size());
  std::memcpy(card->data(), text.data(), text.size());
  std::map<std::string, std::pair<std::uint64_t, std::uint64_t>> clips;
  std::istringstream lines(ReadText(kTruth / "telemetry-card.truth"));
  // Each truth line gives name, offset, length and kind; only offset and length are kept.
  for (std::string name, kind; lines >> name;) {
    std::uint64_t offset = 0, length = 0;
    lines >> offset >> length >> kind;
    clips[name] = {offset, length};
  }
  const auto [sibling_at, sibling_length] = clips.at("GOPR0001.MP4");
  // The sibling is copied into its own buffer, so it reads as a standalone file.
  MemorySource sibling(std::make_shared<std::vector<std::byte>>(
      card->begin() + static_cast<std::ptrdiff_t>(sibling_at),
      card->begin() + static_cast<std::ptrdiff_t>(sibling_at + sibling_length)));
  const auto reference = ReadReferenceFile(sibling);
  // The reference must carry a metadata description, or there is nothing to describe the telemetry
  // track with.
  ASSERT_TRUE(reference && reference->metadata);
  const auto [at, length] = clips.at("GOPR0002.MP4");
  MemorySource medium(card);
  const UnfinishedVideo video = RebuildUnfinishedVideo(medium, at, card->size() - at, std::vector{*reference}, {});
  ASSERT_EQ(video.end, UnfinishedEnd::kRebuilt) << video.detail;

  std::vector<std::byte> file(video.head);
  const auto data = std::span<const std::byte>(*card).subspan(at + video.head.size(),
                                                              video.Length() - video.head.size() - video.movie.size());
  file.insert(file.end(), data.begin(), data.end());
  file.insert(file.end(), video.movie.begin(), video.movie.end());
  const std::uint64_t data_end = video.Length() - video.movie.size();
  ExpectTheCameraSamples(file, video.head.size(), data_end, "GOPR0002", length, video.frames);
  const auto movie = ParseMovie(std::span<const std::byte>(file).subspan(data_end));
  ASSERT_TRUE(movie);
  // Pictures, sound, and the telemetry as track 2.
  ASSERT_EQ(movie->tracks.size(), 3u);
  EXPECT_EQ(movie->tracks[2].kind, TrackKind::kMetadata);
  const auto layout = LayOut(*movie, video.head.size(), data_end);
  ASSERT_TRUE(layout);
  std::vector<std::pair<std::uint64_t, std::uint64_t>> telemetry;
  // Only track 2's pieces, in layout order, are compared with the truth list.
  for (const MediaPiece& piece : layout->pieces)
    if (piece.track == 2) telemetry.emplace_back(piece.offset, piece.size);
  std::vector<std::pair<std::uint64_t, std::uint64_t>> truth;
  std::istringstream samples(ReadText(kTruth / "GOPR0002.telemetry"));
  for (std::uint64_t offset = 0, size = 0; samples >> offset >> size;) truth.emplace_back(offset, size);
  // Every telemetry sample, and nothing more, must come back at its offset and size.
  EXPECT_EQ(telemetry, truth);
}

// The cut clips of a card where each was written in turns with another file (a twin video, notes),
// then quick-formatted: each clip followed by its units alone through the clusters that continue
// it, and its rebuilt bytes those of the clip as istat listed its clusters.
TEST(UnfinishedVideo, ACutClipWhoseClustersLieScatteredIsFollowedByItsUnits) {
  const std::string image = ReadText(fs::path(PELLORA_UNFINISHED_FIXTURES) / "fragmented-card.img");
  test::TempDir dest;
  const test::CliResult result = test::RunCli({"--no-system-drives", "--image",
                                               (fs::path(PELLORA_UNFINISHED_FIXTURES) / "fragmented-card.img").string(),
                                               "--json", "video", "--drive", "disk:0", "--dest", dest.Path().string()});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  std::map<std::uint64_t, fs::path> rebuilt;
  const auto files = nlohmann::json::parse(result.out)["files"];
  for (const auto& file : files) {
    const fs::path path = file["path"].get<std::string>();
    // Rebuilt files are recognised by a stem ending in "_rebuilt" and are keyed by the offset
    // where the clip was found.
    if (path.stem().string().ends_with("_rebuilt")) rebuilt[file["offset"].get<std::uint64_t>()] = path;
  }
  std::istringstream lines(ReadText(kTruth / "fragmented-card.truth"));
  int cut = 0;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string name, kind, sibling;
    std::uint64_t length = 0;
    // After name, length, kind and sibling come the clip's runs as "offset+length", in file order.
    fields >> name >> length >> kind >> sibling;
    if (kind != "cut") continue;
    SCOPED_TRACE(name);
    ++cut;
    // The clip as the file system held it, run after run.
    std::string truth;
    std::optional<std::uint64_t> start;
    for (std::string run; fields >> run;) {
      const std::uint64_t offset = std::stoull(run.substr(0, run.find('+')));
      // The first run's offset is where the search finds the clip, and so the key of its rebuilt
      // file.
      if (!start) start = offset;
      truth += image.substr(offset, std::stoull(run.substr(run.find('+') + 1)));
    }
    ASSERT_EQ(truth.size(), length);
    ASSERT_TRUE(start && rebuilt.contains(*start)) << result.out;
    const std::string bytes = ReadText(rebuilt[*start]);
    const auto file = std::as_bytes(std::span(bytes.data(), bytes.size()));
    // Its head, the media data box's size aside, and its media data are the clip's own bytes.
    const auto mdat = std::string_view(bytes).find("mdat");
    ASSERT_NE(mdat, std::string_view::npos);
    // The payload starts right after the 4-byte "mdat" type.
    const std::uint64_t data_begin = mdat + 4;
    // value() throws when no box is there, which fails the test.
    const auto data_end = BoxAt(file, data_begin - 8).value().End();
    ASSERT_LE(data_end, truth.size());
    // Everything before the 8-byte media data header must match the clip; the header itself is
    // skipped because its size field is rewritten.
    EXPECT_EQ(bytes.substr(0, data_begin - 8), truth.substr(0, data_begin - 8));
    // The payload must match the clip's bytes, in the order of its runs, up to the end of the
    // data.
    EXPECT_TRUE(bytes.compare(data_begin, data_end - data_begin, truth, data_begin, data_end - data_begin) == 0);
    const auto movie = ParseMovie(file.subspan(data_end));
    ASSERT_TRUE(movie);
    // The frame count is taken from the rebuilt movie's first track, so this checks the layout
    // against the camera's packets.
    ExpectTheCameraSamples(file, data_begin, data_end, name, length, movie->tracks[0].sample_count);
  }
  // The fragmented card holds exactly three cut clips.
  EXPECT_EQ(cut, 3);
}

TEST(UnfinishedVideo, AReferenceThePersonPointsAtRebuildsAClipWhoseCardHoldsNoSibling) {
  test::TempDir work;
  const Card& card = TheCard();
  // A card with nothing but the cut clip; the sibling is a file of the person's.
  std::vector<std::byte> image(256 * 1024);
  const auto clip = card.Bytes(card.clips.at("A264_2.MP4"));
  std::copy(clip.begin(), clip.end(), image.begin() + 8192);
  WriteBytes(work / "card.img", image);
  WriteBytes(work / "S264.MP4", card.Bytes(card.clips.at("S264.MP4")));
  WriteBytes(work / "A264_1.MP4", card.Bytes(card.clips.at("A264_1.MP4")));
  const auto search = [&](const std::vector<std::string>& more) {
    const fs::path dest = work / ("dest" + std::to_string(more.size()));
    fs::create_directories(dest);
    std::vector<std::string> arguments = {
        "--image", (work / "card.img").string(), "--json", "video", "--drive", "disk:0", "--dest", dest.string()};
    arguments.insert(arguments.end(), more.begin(), more.end());
    return test::RunCli(arguments);
  };
  const test::CliResult alone = search({});
  ASSERT_EQ(alone.exit_code, 0) << alone.err;
  // Without a reference, only the clip as found is reported.
  EXPECT_EQ(nlohmann::json::parse(alone.out)["files"].size(), 1u);
  const test::CliResult helped = search({"--reference", (work / "S264.MP4").string()});
  ASSERT_EQ(helped.exit_code, 0) << helped.err;
  const auto files = nlohmann::json::parse(helped.out)["files"];
  // With the sibling given, the clip as found and the rebuilt clip are both reported, the rebuilt
  // one second.
  ASSERT_EQ(files.size(), 2u);
  EXPECT_TRUE(files[1].value("detail", std::string()).starts_with("rebuilt: ")) << files;
  // A clip without its index cannot be a reference: told before anything is searched.
  const test::CliResult wrong = search({"--reference", (work / "A264_1.MP4").string()});
  // A264_1 is a cut clip, which the test takes as having no index, so it is rejected before any
  // search, with an error naming the option.
  EXPECT_NE(wrong.exit_code, 0);
  EXPECT_NE(wrong.err.find("--reference"), std::string::npos) << wrong.err;
}

TEST(UnfinishedVideo, AVideoAlreadyFoundIsRebuiltBesideItAndItsBytesAreLeftAsTheyWere) {
  test::TempDir work;
  const Card& card = TheCard();
  const auto clip = card.Bytes(card.clips.at("B265_3.MP4"));
  WriteBytes(work / "MP400007.MP4", clip);
  WriteBytes(work / "S265.MP4", card.Bytes(card.clips.at("S265.MP4")));
  WriteBytes(work / "S264.MP4", card.Bytes(card.clips.at("S264.MP4")));
  const fs::path wrong[] = {work / "S264.MP4"};
  // A reference of the wrong camera refuses the rebuild and writes nothing.
  const FoundClipRebuild refused = RebuildFoundClip(work / "MP400007.MP4", wrong, {});
  EXPECT_FALSE(refused.written);
  EXPECT_EQ(refused.text, "not rebuilt: no reference clip matches");
  const fs::path right[] = {work / "S265.MP4"};
  // The same rebuild runs twice: the second write gets a "_2" suffix rather than replacing the
  // first file.
  for (const char* name : {"MP400007_rebuilt.MP4", "MP400007_rebuilt_2.MP4"}) {
    const FoundClipRebuild rebuilt = RebuildFoundClip(work / "MP400007.MP4", right, {});
    ASSERT_TRUE(rebuilt.written) << rebuilt.text;
    EXPECT_EQ(rebuilt.path, work / name) << "never over a file that is there";
    EXPECT_EQ(fs::file_size(rebuilt.path), rebuilt.bytes);
    // 107 frames is what this fixture clip is expected to yield.
    EXPECT_TRUE(rebuilt.text.starts_with("rebuilt: 107 frames")) << rebuilt.text;
  }
  const std::string after = ReadText(work / "MP400007.MP4");
  // The clip's own file must be unchanged after both rebuilds.
  ASSERT_EQ(after.size(), clip.size());
  EXPECT_EQ(std::memcmp(after.data(), clip.data(), clip.size()), 0);
}

}  // namespace
}  // namespace pellora
