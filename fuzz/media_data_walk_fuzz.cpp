// Hostile media data for the walk of a clip without its movie box: NAL lengths past the end or of
// zero, headers the formats forbid, slice headers cut short, sound that never lets a picture follow,
// telemetry headers of any length.
// The walk ends, takes pictures only inside the range, in order and apart, and its sound between.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "fuzz_walk_pattern.hpp"
#include "rebuild/media_data_walk.hpp"
#include "storage/source.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  // The first bytes choose the stream: codec, length bytes, the sound and its chunk sizes; the rest
  // is the media data.
  const pellora::WalkPattern pattern = pellora::fuzz::WalkPatternOf(data);
  const bool told = (data[0] & 8) != 0;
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
