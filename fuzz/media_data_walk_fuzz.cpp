// Hostile media data for the walk of a clip without its movie box: NAL lengths past the end or of
// zero, headers the formats forbid, slice headers cut short, sound that never lets a picture follow,
// telemetry headers of any length.
// The walk ends, takes pictures only inside the range, in order and apart, and its sound between.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "rebuild/media_data_walk.hpp"
#include "rebuild/sound_frames.hpp"
#include "storage/source.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  // The first bytes choose the stream: codec, length bytes, the sound and its chunk sizes; the rest
  // is the media data.
  pellora::WalkPattern pattern;
  pattern.codec = (data[0] & 1) != 0 ? pellora::NalCodec::kH265 : pellora::NalCodec::kH264;
  const std::uint8_t lengths[] = {4, 2, 1, 4};
  pattern.nal_length = lengths[(data[0] >> 1) & 3];
  const bool told = (data[0] & 8) != 0;
  pattern.telemetry = (data[0] & 0x40) != 0;
  static pellora::AacFrameSplitter aac(std::vector<std::byte>{std::byte{0x11}, std::byte{0x90}});
  switch ((data[0] >> 4) & 3) {
    case 1:
      pattern.sound = pellora::SoundKind::kPcm;
      pattern.pcm_frame_bytes = 1u + data[1] % 8;
      pattern.pcm_chunk_bytes = {data[2] * 4ull, data[3] * 64ull, 0};
      break;
    case 2:
      pattern.sound = pellora::SoundKind::kAac;
      pattern.aac = &aac;
      pattern.most_sound_frames = data[1] % 16;
      break;
    default:
      break;
  }
  const auto bytes = std::make_shared<const std::vector<std::byte>>(reinterpret_cast<const std::byte*>(data) + 4,
                                                                    reinterpret_cast<const std::byte*>(data) + size);
  pellora::MemorySource medium(bytes);
  const std::uint64_t end = bytes->size();
  const pellora::WalkedMedia media = pellora::WalkMediaData(medium, 0, end, told, pattern, {});
  std::uint64_t at = 0;
  std::size_t sound = 0;
  for (const pellora::WalkedPicture& picture : media.pictures) {
    // Sound chunks lie between the pictures, never over one.
    while (sound < media.sound.size() && media.sound[sound].offset < picture.offset) {
      if (media.sound[sound].offset < at) std::abort();
      at = media.sound[sound].offset + media.sound[sound].bytes;
      ++sound;
    }
    if (picture.offset < at || picture.size == 0 || picture.offset + picture.size > end) std::abort();
    at = picture.offset + picture.size;
  }
  for (const pellora::WalkedTelemetry& sample : media.telemetry)
    if (sample.size < pellora::kTelemetryHeaderBytes || sample.offset + sample.size > end) std::abort();
  if (media.end > end) std::abort();
  return 0;
}
