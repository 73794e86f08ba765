#include "rebuild/unfinished_video.hpp"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <utility>

#include "rebuild/cluster_index.hpp"
#include "rebuild/iso_boxes.hpp"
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
                                       std::span<const ReferenceClip> references, std::stop_token stop) {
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
  const WalkedMedia media = WalkMediaData(medium, begin, start + data_end, told, pattern.walk, stop);
  auto movie = WriteMovie(reference, media, start);
  if (!movie || stop.stop_requested()) {
    result.end = UnfinishedEnd::kNoFrames;
    result.detail = "not rebuilt: no frames";
    return result;
  }
  // The media data box ends where the walk did; the new movie box follows it.
  const std::uint64_t box_size = media.end - start - header->first;
  if (header->second == 8) {
    SetBe(*head, header->first, box_size, 4);
  } else {
    SetBe(*head, header->first + 8, box_size, 8);
  }
  result.end = UnfinishedEnd::kRebuilt;
  result.head = std::move(*head);
  result.data = {begin, media.end - begin};
  result.movie = std::move(*movie);
  result.frames = media.pictures.size();
  result.seconds = WalkedSeconds(reference, media);
  result.reference = best;
  result.detail = RebuiltVideoText(result.frames, result.seconds);
  return result;
}

}  // namespace pellora
