// The sample tables of a movie box: where every sample of every track lies in its file, and what
// each holds, as far as a rebuild can check it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace pellora {

// What a track's samples are, as far as checks go.
enum class TrackKind : std::uint8_t {
  kH264,      // length-prefixed H.264 NAL units ("avc1", "avc3")
  kH265,      // length-prefixed H.265 NAL units ("hvc1", "hev1")
  kMetadata,  // camera telemetry that opens each sample with "DEVC" ("gpmd")
  kAudio,     // AAC, LPCM ("sowt", "twos", "lpcm", ...) and other sound: nothing to check inside
  kOther,     // anything else: nothing to check inside
};

struct TrackTables {
  TrackKind kind = TrackKind::kOther;
  std::uint32_t codec = 0;                   // the sample entry's four characters
  std::uint8_t nal_length = 4;               // bytes of each NAL unit's length (1, 2 or 4)
  std::vector<std::uint64_t> chunk_offsets;  // file offsets (stco or co64)
  std::vector<std::uint32_t> chunk_samples;  // samples in each chunk, from stsc
  std::uint32_t constant_size = 0;           // every sample's size, when stsz gives one
  std::vector<std::uint32_t> sizes;          // else each sample's
  std::uint64_t sample_count = 0;
  std::vector<std::uint32_t> sync_samples;  // stss, 1-based; empty: every sample is one

  std::uint32_t SizeOf(std::uint64_t sample) const {
    return constant_size != 0 ? constant_size : sizes[static_cast<std::size_t>(sample)];
  }
};

struct MovieTables {
  std::vector<TrackTables> tracks;
};

// The tracks of a movie box (its bytes, header included). Nothing when the box is not a movie box
// whose tables hold together: a count larger than its table, chunks without samples, sample
// counts that disagree between the tables, offsets that wrap. Edit lists are ignored.
std::optional<MovieTables> ParseMovie(std::span<const std::byte> moov);

// A span of a file's media data that one track fills: one sample of a video or metadata track, or
// one chunk (several samples side by side) of any other.
struct MediaPiece {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  std::uint32_t track = 0;
  std::uint64_t first_sample = 0;  // of the track, 0-based
  std::uint32_t samples = 1;
};

struct MediaLayout {
  std::vector<MediaPiece> pieces;  // by offset; none overlaps another
  std::uint64_t samples = 0;       // of every track
  std::uint64_t video_samples = 0;
  std::uint64_t first = 0;  // where the first piece begins
  std::uint64_t end = 0;    // where the last one ends
};

// Every track's samples laid out by offset, at most max_pieces of them. Nothing when two overlap,
// when any lies outside [data_begin, data_end), or when there would be more pieces than that.
std::optional<MediaLayout> LayOut(const MovieTables& movie, std::uint64_t data_begin, std::uint64_t data_end,
                                  std::size_t max_pieces = std::size_t{1} << 23);

}  // namespace pellora
