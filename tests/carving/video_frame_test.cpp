/*
 * Checks that FirstVideoFrame decodes the first picture of small AVI, MP4 and MKV clips to 32 x 24
 * RGB. It must give nothing for a truncated MP4, a block of zeros and empty input. FileBytes reads
 * each clip into a byte vector for it.
 */
#include "carving/video_frame.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace pellora {
namespace {

std::vector<std::byte> FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened yields an empty vector, which the assertion on the next use
  // catches.
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::byte> bytes(text.size());
  std::memcpy(bytes.data(), text.data(), text.size());
  return bytes;
}

// Clips made by ffmpeg's test source (32 x 24, a coloured pattern): each gives its first picture.
TEST(VideoFrame, TheFirstPictureOfEachContainer) {
  const std::filesystem::path seeds = std::filesystem::path(PELLORA_SOURCE_DIR) / "fuzz" / "corpus" / "video-frame";
  for (const char* name : {"tiny.avi", "tiny.mp4", "tiny.mkv"}) {
    const std::vector<std::byte> bytes = FileBytes(seeds / name);
    ASSERT_FALSE(bytes.empty()) << name;
    const std::optional<VideoFrame> frame = FirstVideoFrame(bytes);
    ASSERT_TRUE(frame) << name;
    EXPECT_EQ(frame->width, 32) << name;
    EXPECT_EQ(frame->height, 24) << name;
    // Three bytes per pixel: 32 × 24 × 3 = 2304.
    ASSERT_EQ(frame->rgb.size(), 32u * 24u * 3u) << name;
    // A picture, not a blank: its colours differ across it.
    const auto [darkest, brightest] = std::minmax_element(frame->rgb.begin(), frame->rgb.end());
    // A spread over 100 between the lowest and highest byte rules out a uniform frame.
    EXPECT_GT(*brightest - *darkest, 100) << name;
  }
}

TEST(VideoFrame, NothingFromWhatHoldsNoPicture) {
  const std::filesystem::path seeds = std::filesystem::path(PELLORA_SOURCE_DIR) / "fuzz" / "corpus" / "video-frame";
  const std::vector<std::byte> cut = FileBytes(seeds / "cut.mp4");  // its first 700 bytes
  const std::vector<std::byte> zeros(64 * 1024);
  const std::vector<std::byte> empty;
  for (const auto* bytes : {&cut, &zeros, &empty}) EXPECT_FALSE(FirstVideoFrame(*bytes));
}

}  // namespace
}  // namespace pellora
