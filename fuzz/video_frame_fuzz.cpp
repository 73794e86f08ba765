// A carved video is whatever the medium held: no bytes may crash the reading of its first frame
// (the memory input's reads and seeks, the conversion of the picture).

#include <cstddef>
#include <cstdint>
#include <span>

#include "carving/video_frame.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)pellora::FirstVideoFrame(std::span<const std::byte>(reinterpret_cast<const std::byte*>(data), size));
  return 0;
}
