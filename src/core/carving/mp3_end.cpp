// The end of an MP3: the ID3v2 tag, then MPEG audio frames of one version, layer and sample rate
// for as long as they follow one another, then an ID3v1 tag if one is there.

#include "carving/end_finder.hpp"

namespace pellora {

namespace {

constexpr int kMaxMp3Frames = 1 << 24;
// Some writers leave zeros between the tag and the first frame.
constexpr std::uint64_t kMaxGapBeforeAudio = 65536;
// Fewer frames than this is not audio we can vouch for.
constexpr int kMinFrames = 2;

struct Mp3FrameHeader {
  std::uint32_t key = 0;  // version, layer and sample rate bits: the same in every frame of a stream
  std::uint32_t length = 0;
};

// Kilobits per second by version (MPEG-1 or not) and layer, for bitrate index 1..14.
constexpr std::uint16_t kBitrates[2][3][15] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}},
};
constexpr std::uint32_t kSampleRates[3] = {44100, 48000, 32000};

// The frame whose header this is; a length of 0 when it is none.
Mp3FrameHeader ParseFrame(std::uint32_t header) {
  if ((header >> 21) != 0x7FF) return {};
  const unsigned version = (header >> 19) & 0x3;  // 0: 2.5, 2: 2, 3: 1
  const unsigned layer = (header >> 17) & 0x3;    // 1: III, 2: II, 3: I
  const unsigned bitrate = (header >> 12) & 0xF;
  const unsigned rate = (header >> 10) & 0x3;
  const unsigned padding = (header >> 9) & 0x1;
  // Free-format (index 0) frames have no length of their own.
  if (version == 1 || layer == 0 || bitrate == 0 || bitrate == 15 || rate == 3) return {};
  const bool mpeg1 = version == 3;
  const unsigned layer_index = 3 - layer;  // 0: I, 1: II, 2: III
  const std::uint32_t kbps = kBitrates[mpeg1 ? 0 : 1][layer_index][bitrate];
  std::uint32_t sample_rate = kSampleRates[rate];
  if (version == 2) sample_rate /= 2;
  if (version == 0) sample_rate /= 4;
  Mp3FrameHeader frame;
  frame.key = header & 0xFFFE0C00;  // sync, version, layer, sample rate
  if (layer_index == 0) {
    frame.length = (12 * kbps * 1000 / sample_rate + padding) * 4;
  } else {
    const std::uint32_t factor = (layer_index == 2 && !mpeg1) ? 72 : 144;
    frame.length = factor * kbps * 1000 / sample_rate + padding;
  }
  return frame;
}

}  // namespace

bool LooksLikeMp3(std::span<const std::byte> head) {
  return StartsWith(head, "ID3") && head.size() >= 10 && std::to_integer<std::uint8_t>(head[3]) >= 2 &&
         std::to_integer<std::uint8_t>(head[3]) <= 4;
}

FileEnd FindMp3End(FileBytes& bytes) {
  const std::span<const std::byte> tag = bytes.Span(0, 10);
  if (tag.empty() || !LooksLikeMp3(tag)) return std::nullopt;
  std::uint64_t tag_size = 0;
  for (int i = 6; i < 10; ++i) {
    const auto b = std::to_integer<std::uint8_t>(tag[static_cast<std::size_t>(i)]);
    if ((b & 0x80) != 0) return std::nullopt;  // sizes are 7 bits a byte
    tag_size = (tag_size << 7) | b;
  }
  const bool footer = (std::to_integer<std::uint8_t>(tag[5]) & 0x10) != 0;
  std::uint64_t at = 10 + tag_size + (footer ? 10 : 0);
  const std::uint64_t gap_end = at + kMaxGapBeforeAudio;
  while (at < gap_end && bytes.U8(at) == 0) ++at;

  std::uint32_t key = 0;
  for (int frames = 0; frames < kMaxMp3Frames; ++frames) {
    const auto word = bytes.Be32(at);
    const Mp3FrameHeader frame = word ? ParseFrame(*word) : Mp3FrameHeader{};
    const bool ours = frame.length > 0 && (frames == 0 || frame.key == key);
    if (!ours || !bytes.Contains(at, frame.length)) {
      if (frames < kMinFrames) return std::nullopt;
      // A frame of the stream that runs into the limit: more may follow past it.
      if (ours || at >= bytes.Limit()) return std::nullopt;
      return AfterId3v1(bytes, at);
    }
    key = frame.key;
    at += frame.length;
  }
  return std::nullopt;
}

}  // namespace pellora
