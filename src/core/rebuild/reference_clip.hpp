// A whole clip of the same camera, read for what a clip without its movie box lacks: the sample
// descriptions, the rates and the way sound was laid between pictures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "rebuild/sample_tables.hpp"

namespace pellora {

class Source;

enum class SoundKind : std::uint8_t { kNone, kPcm, kAac };

struct ReferenceTrack {
  TrackKind kind = TrackKind::kOther;
  SoundKind sound = SoundKind::kNone;
  std::uint32_t codec = 0;        // the sample entry's four characters
  std::vector<std::byte> trak;    // the whole track box: the template of a new one
  std::vector<std::byte> entry;   // the first sample entry, header included
  std::vector<std::byte> config;  // avcC/hvcC payload, or AAC's AudioSpecificConfig
  std::uint8_t nal_length = 4;
  std::uint32_t timescale = 0;             // of the media header
  std::uint32_t sample_delta = 0;          // the most common duration of a sample
  std::uint32_t stsz_constant = 0;         // the sample size table's own constant (sound counted in frames)
  std::uint32_t pcm_frame_bytes = 0;       // LPCM: bytes of one sample as the tables count it
  std::vector<std::uint64_t> chunk_bytes;  // LPCM: the sizes of its chunks, the most common first
  std::uint32_t most_chunk_samples = 0;    // the most samples a chunk of it holds
};

struct ReferenceClip {
  std::optional<std::uint32_t> brand;      // the file type box's major brand, when known
  std::vector<std::byte> mvhd;             // the movie header box
  std::optional<ReferenceTrack> video;     // H.264 or H.265
  std::optional<ReferenceTrack> sound;     // AAC or LPCM
  std::optional<ReferenceTrack> metadata;  // camera telemetry whose samples open with "DEVC"
  std::uint64_t medium_offset = 0;         // where its movie box was found, for naming it
};

// The reference a movie box (its bytes, header included) makes; nothing without an H.264 or H.265
// track whose tables hold together.
std::optional<ReferenceClip> ReadReferenceMovie(std::span<const std::byte> moov);

// The reference a whole file makes (its movie box found among its top-level boxes, read up to
// kMaxMovieBytes).
std::optional<ReferenceClip> ReadReferenceFile(Source& file);

// Whether two references would rebuild a clip alike: the same sample entries, rates and sound.
bool SameSettings(const ReferenceClip& a, const ReferenceClip& b);

}  // namespace pellora
