// How a clip's camera writes, chosen by the first four bytes of a fuzz input: the codec and its NAL
// length bytes, the sound (LPCM with its chunk sizes, AAC) and the telemetry between the chunks.
#pragma once

#include <cstdint>
#include <vector>

#include "rebuild/media_data_walk.hpp"
#include "rebuild/sound_frames.hpp"

namespace pellora::fuzz {

inline WalkPattern WalkPatternOf(const std::uint8_t* data) {
  WalkPattern pattern;
  pattern.codec = (data[0] & 1) != 0 ? NalCodec::kH265 : NalCodec::kH264;
  const std::uint8_t lengths[] = {4, 2, 1, 4};
  pattern.nal_length = lengths[(data[0] >> 1) & 3];
  pattern.telemetry = (data[0] & 0x40) != 0;
  static AacFrameSplitter aac(std::vector<std::byte>{std::byte{0x11}, std::byte{0x90}});
  switch ((data[0] >> 4) & 3) {
    case 1:
      pattern.sound = SoundKind::kPcm;
      pattern.pcm_frame_bytes = 1u + data[1] % 8;
      pattern.pcm_chunk_bytes = {data[2] * 4ull, data[3] * 64ull, 0};
      break;
    case 2:
      pattern.sound = SoundKind::kAac;
      pattern.aac = &aac;
      pattern.most_sound_frames = data[1] % 16;
      break;
    default:
      break;
  }
  return pattern;
}

}  // namespace pellora::fuzz
