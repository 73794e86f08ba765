// The first picture of a video, for a thumbnail: libavformat finds its video stream in the file's
// bytes and libavcodec decodes the first frame it can.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace pellora {

// A decoded picture as 8-bit RGB, row after row without padding.
struct VideoFrame {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;  // width * height * 3
};

// The first frame of the video held in file that decodes, read from memory only; nothing when no
// stream is found, none decodes within the first packets, its picture is larger than a thumbnail
// may cost, or its pixel layout is not one of the planar YUV layouts cameras write.
std::optional<VideoFrame> FirstVideoFrame(std::span<const std::byte> file);

}  // namespace pellora
