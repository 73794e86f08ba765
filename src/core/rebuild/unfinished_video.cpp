#include "rebuild/unfinished_video.hpp"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <utility>

#include "rebuild/cluster_index.hpp"
#include "rebuild/iso_boxes.hpp"
#include "rebuild/media_data_checker.hpp"
#include "rebuild/media_data_walk.hpp"
#include "rebuild/medium_bytes.hpp"
#include "rebuild/movie_writer.hpp"
#include "rebuild/sound_frames.hpp"
#include "rebuild/video_rebuild.hpp"
#include "storage/source.hpp"

namespace pellora {

namespace {

// Pictures walked to weigh a reference, and how many of them must walk for a clip to hold video.
constexpr std::size_t kProbePictures = 24;
constexpr std::size_t kLeastPictures = 2;

// A reference's way of writing, with the AAC splitter it needs.
struct Pattern {
  WalkPattern walk;
  std::unique_ptr<AacFrameSplitter> aac;
};

Pattern PatternOf(const ReferenceClip& reference) {
  Pattern pattern;
  const ReferenceTrack& video = *reference.video;
  pattern.walk.codec = video.kind == TrackKind::kH265 ? NalCodec::kH265 : NalCodec::kH264;
  pattern.walk.nal_length = video.nal_length;
  pattern.walk.telemetry = reference.metadata.has_value();
  if (reference.sound) {
    const ReferenceTrack& sound = *reference.sound;
    pattern.walk.sound = sound.sound;
    pattern.walk.pcm_frame_bytes = sound.pcm_frame_bytes;
    pattern.walk.pcm_chunk_bytes = sound.chunk_bytes;
    pattern.walk.most_sound_frames = sound.most_chunk_samples;
    if (sound.sound == SoundKind::kAac) {
      pattern.aac = std::make_unique<AacFrameSplitter>(sound.config);
      pattern.walk.aac = pattern.aac.get();
    }
  }
  return pattern;
}

// Whether the first key picture walked decodes with the reference's parameter sets.
bool KeyPictureDecodes(Source& medium, const ReferenceClip& reference, const WalkedMedia& media) {
  for (const WalkedPicture& picture : media.pictures) {
    if (!picture.key) continue;
    const auto bytes = ReadMediumBytes(medium, picture.offset, picture.size);
    const NalCodec codec = reference.video->kind == TrackKind::kH265 ? NalCodec::kH265 : NalCodec::kH264;
    return bytes && PictureDecodes(codec, reference.video->config, *bytes);
  }
  return false;
}

// Where the media data box's header lies in the head, and how long it is.
std::optional<std::pair<std::size_t, std::size_t>> DataBoxHeader(std::span<const std::byte> head) {
  if (head.size() >= 8 && BoxBe32(head, head.size() - 4) == FourCc("mdat")) return std::pair{head.size() - 8, 8};
  if (head.size() >= 16 && BoxBe32(head, head.size() - 12) == FourCc("mdat")) return std::pair{head.size() - 16, 16};
  return std::nullopt;
}

void SetBe(std::vector<std::byte>& bytes, std::size_t at, std::uint64_t value, int width) {
  for (int i = 0; i < width; ++i) bytes[at + i] = static_cast<std::byte>(value >> (8 * (width - 1 - i)));
}

// The end of the media data as its box's header tells it (a file offset); nothing where the size
// is 0 ("to the end", as a camera leaves it while recording).
std::optional<std::uint64_t> ToldDataEnd(std::span<const std::byte> head, std::pair<std::size_t, std::size_t> header) {
  std::uint64_t size = BoxBe32(head, header.first).value_or(0);
  if (header.second == 16)
    size = (std::uint64_t{BoxBe32(head, header.first + 8).value_or(0)} << 32) |
           BoxBe32(head, header.first + 12).value_or(0);
  if (size < header.second) return std::nullopt;
  return header.first + size;
}

// Tests of candidates spent on one clip at most: its next cluster lies near where it broke off.
constexpr std::uint64_t kScatteredTests = 1u << 14;

// The runs of the medium that hold the clip starting at `start` (the first byte of a cluster)
// where its clusters lie scattered: followed cluster by cluster by its units, up to where they end
// (or `length`, the most the clip can hold). Nothing where the start is no cluster's.
std::optional<std::vector<MediumRun>> FollowScattered(Source& medium, const ClusterIndex& index, std::uint64_t start,
                                                      std::uint64_t data_begin, std::uint64_t length,
                                                      const WalkPattern& pattern, std::stop_token stop) {
  const ClusterGeometry& geometry = index.Geometry();
  const auto first = geometry.ClusterStartingAt(start);
  if (!first || geometry.cluster_bytes == 0) return std::nullopt;
  length = std::min(length, geometry.count * std::uint64_t{geometry.cluster_bytes});
  if (length <= data_begin) return std::nullopt;
  // The search stops where the clip ends, or when asked from outside.
  std::stop_source ended;
  const std::stop_callback forward(stop, [&ended] { ended.request_stop(); });
  MediaDataChecker checker(pattern, data_begin, geometry.cluster_bytes, ended);
  ContinuationRequest request;
  request.first_cluster = *first;
  request.length = length;
  request.budget.tests = kScatteredTests;
  request.stop = ended.get_token();
  MediumBytes bytes(medium);
  const ContinuationResult result = FindContinuation(index, bytes, checker, request);
  if (stop.stop_requested()) return std::nullopt;
  return ByteRuns(geometry, result, std::min(length, result.clusters.size() * std::uint64_t{geometry.cluster_bytes}));
}

}  // namespace

std::string RebuiltVideoText(std::uint64_t frames, double seconds) {
  char text[96];
  std::snprintf(text, sizeof text, "rebuilt: %llu frames, %.1f seconds", static_cast<unsigned long long>(frames),
                seconds);
  return text;
}

bool TellsOfUnfinishedVideo(std::string_view detail) {
  return detail.starts_with(kNoMovieBoxText) || detail.starts_with("rebuilt: ");
}

UnfinishedVideo RebuildUnfinishedVideo(Source& medium, std::uint64_t start, std::uint64_t limit,
                                       std::span<const ReferenceClip> references, std::stop_token stop,
                                       const ClusterIndex* index) {
  UnfinishedVideo result;
  const auto mp4 = ReadMp4Head(medium, start, limit, true);
  if (!mp4 || mp4->movie_offset || mp4->data_begin > kMaxMovieBytes) return result;
  auto head = ReadMediumBytes(medium, start, mp4->data_begin);
  const auto header = head ? DataBoxHeader(*head) : std::nullopt;
  if (!header) return result;
  const auto brand = BoxBe32(*head, 8);
  std::uint64_t data_end = mp4->data_end;
  // A 32-bit box size bounds what its data can be said to hold.
  if (header->second == 8) data_end = std::min<std::uint64_t>(data_end, header->first + std::uint64_t{UINT32_MAX});
  const bool told = mp4->data_end_told && data_end == mp4->data_end;
  // A movie box right after the media data: the clip was finished.
  if (told) {
    const auto next = ReadMediumBytes(medium, start + data_end, 8);
    if (next && BoxBe32(*next, 4) == FourCc("moov")) return result;
  }
  const std::uint64_t begin = start + mp4->data_begin;

  // The reference that walks furthest and whose settings decode the clip's first key picture.
  std::optional<std::size_t> best;
  std::size_t best_pictures = 0;
  bool walks = false;
  for (std::size_t i = 0; i < references.size() && !stop.stop_requested(); ++i) {
    const ReferenceClip& reference = references[i];
    if (!reference.video) continue;
    if (reference.brand && brand && *reference.brand != *brand) continue;
    bool seen = false;
    for (std::size_t j = 0; j < i && !seen; ++j) seen = SameSettings(references[j], reference);
    if (seen) continue;
    const Pattern pattern = PatternOf(reference);
    const WalkedMedia probe = WalkMediaData(medium, begin, start + data_end, told, pattern.walk, stop, kProbePictures);
    if (probe.pictures.size() < std::min(kLeastPictures, kProbePictures)) continue;
    walks = true;
    if (probe.pictures.size() <= best_pictures || !KeyPictureDecodes(medium, reference, probe)) continue;
    best = i;
    best_pictures = probe.pictures.size();
  }
  if (!best) {
    // Pictures of a camera none of the references is of, or no pictures at all.
    for (const NalCodec codec : {NalCodec::kH264, NalCodec::kH265}) {
      WalkPattern bare;
      bare.codec = codec;
      walks = walks || PictureOpensAt(medium, begin, start + data_end, bare);
    }
    result.end = walks ? UnfinishedEnd::kNoReference : UnfinishedEnd::kNoFrames;
    result.detail = walks ? "not rebuilt: no reference clip matches" : "not rebuilt: no frames";
    return result;
  }

  const ReferenceClip& reference = references[*best];
  const Pattern pattern = PatternOf(reference);
  // The clip as it lies in one piece from its start; then, where its units break off before the
  // end, as followed through the clusters where they go on, if that holds more pictures.
  auto file = std::make_unique<RunsSource>(medium, std::vector<MediumRun>{{start, data_end}});
  WalkedMedia media = WalkMediaData(*file, mp4->data_begin, data_end, told, pattern.walk, stop);
  const auto told_end = ToldDataEnd(*head, *header);
  if (index != nullptr && !stop.stop_requested() && (!told || media.end < data_end)) {
    const std::uint64_t most = told_end ? *told_end : UINT64_MAX;
    if (auto runs = FollowScattered(medium, *index, start, mp4->data_begin, most, pattern.walk, stop)) {
      auto scattered = std::make_unique<RunsSource>(medium, std::move(*runs));
      const std::uint64_t end = scattered->SizeBytes();
      const bool end_told = told_end && *told_end == end;
      WalkedMedia followed = WalkMediaData(*scattered, mp4->data_begin, end, end_told, pattern.walk, stop);
      if (followed.pictures.size() > media.pictures.size()) {
        media = std::move(followed);
        file = std::move(scattered);
      }
    }
  }
  auto movie = WriteMovie(reference, media, 0);
  if (!movie || stop.stop_requested()) {
    result.end = UnfinishedEnd::kNoFrames;
    result.detail = "not rebuilt: no frames";
    return result;
  }
  // The media data box ends where the walk did; the new movie box follows it.
  const std::uint64_t box_size = media.end - header->first;
  if (header->second == 8) {
    SetBe(*head, header->first, box_size, 4);
  } else {
    SetBe(*head, header->first + 8, box_size, 8);
  }
  result.end = UnfinishedEnd::kRebuilt;
  result.head = std::move(*head);
  result.data = file->RunsOf(mp4->data_begin, media.end);
  result.movie = std::move(*movie);
  result.frames = media.pictures.size();
  result.seconds = WalkedSeconds(reference, media);
  result.reference = best;
  result.detail = RebuiltVideoText(result.frames, result.seconds);
  return result;
}

}  // namespace pellora
