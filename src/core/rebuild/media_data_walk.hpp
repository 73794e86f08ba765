// Walking the media data of a clip that has no sample tables: pictures from its length-prefixed
// NAL units, the sound laid between them, as far as the structure holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stop_token>
#include <vector>

#include "rebuild/nal_units.hpp"
#include "rebuild/reference_clip.hpp"

namespace pellora {

class Source;
class AacFrameSplitter;

// How the clip's camera writes, as its reference tells.
struct WalkPattern {
  NalCodec codec = NalCodec::kH264;
  std::uint8_t nal_length = 4;
  SoundKind sound = SoundKind::kNone;
  std::uint32_t pcm_frame_bytes = 0;
  std::vector<std::uint64_t> pcm_chunk_bytes;  // tried first, the most common first
  std::uint32_t most_sound_frames = 0;         // in one chunk, by the reference
  AacFrameSplitter* aac = nullptr;             // kAac: splits the sound into frames
  bool telemetry = false;                      // samples that open with "DEVC" lie between chunks
};

struct WalkedPicture {
  std::uint64_t offset = 0;  // medium offset
  std::uint32_t size = 0;
  bool key = false;
  bool opens_chunk = false;  // sound or the start lies just before it
};

struct WalkedSound {
  std::uint64_t offset = 0;  // medium offset
  std::uint64_t bytes = 0;
  std::uint64_t frames = 0;
  std::vector<std::uint32_t> sizes;  // AAC: each frame's; LPCM: empty, every frame pcm_frame_bytes
};

// A telemetry sample: a "DEVC" KLV, its length from its own header.
struct WalkedTelemetry {
  std::uint64_t offset = 0;  // medium offset
  std::uint32_t size = 0;
};

struct WalkedMedia {
  std::vector<WalkedPicture> pictures;
  std::vector<WalkedSound> sound;
  std::vector<WalkedTelemetry> telemetry;
  std::uint64_t end = 0;  // medium offset just past the last sample taken
};

// Pictures at most, and the largest NAL unit taken.
inline constexpr std::size_t kMaxWalkedPictures = std::size_t{1} << 24;
inline constexpr std::uint32_t kMaxNalBytes = 32u << 20;

// Walks [begin, end) of the medium. A picture is taken once what follows it is known to be
// another picture or sound (or `end` itself when the media data's size is known to end there:
// `end_is_told`), so that a picture cut off mid-slice is never kept. Stops at the first bytes that
// are neither, at `max_pictures` or when asked.
WalkedMedia WalkMediaData(Source& medium, std::uint64_t begin, std::uint64_t end, bool end_is_told,
                          const WalkPattern& pattern, std::stop_token stop,
                          std::size_t max_pictures = kMaxWalkedPictures);

// The length of the telemetry sample whose first bytes these are ("DEVC", type 0 for nested, the
// size of its structure, its repeat; the payload padded to four bytes), if they open one.
std::optional<std::uint32_t> TelemetrySampleBytes(std::span<const std::byte> header);
inline constexpr std::size_t kTelemetryHeaderBytes = 8;

// Whether a picture of the pattern's stream opens at `at` (NAL units up to the range's end).
bool PictureOpensAt(Source& medium, std::uint64_t at, std::uint64_t end, const WalkPattern& pattern);

}  // namespace pellora
