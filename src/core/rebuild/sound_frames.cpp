#include "rebuild/sound_frames.hpp"

#include <algorithm>
#include <cstring>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

namespace pellora {

// Owners of libavcodec's objects (named: a class of the header holds them).
namespace decoder_handles {
struct CodecDeleter {
  void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct PacketDeleter {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct FrameDeleter {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using CodecPtr = std::unique_ptr<AVCodecContext, CodecDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
}  // namespace decoder_handles
using decoder_handles::CodecPtr;
using decoder_handles::FramePtr;
using decoder_handles::PacketPtr;

namespace {

// Decoders complain on stderr about every malformed frame they are shown; trying bytes is what a
// rebuild does, so they are kept quiet.
void QuietDecoders() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

// A decoder of this codec configured by these bytes, failing at the first error it meets.
CodecPtr OpenDecoder(AVCodecID id, std::span<const std::byte> config) {
  QuietDecoders();
  const AVCodec* codec = avcodec_find_decoder(id);
  if (codec == nullptr || config.empty() || config.size() > (1u << 20)) return nullptr;
  CodecPtr context(avcodec_alloc_context3(codec));
  if (!context) return nullptr;
  context->extradata = static_cast<std::uint8_t*>(av_mallocz(config.size() + AV_INPUT_BUFFER_PADDING_SIZE));
  if (context->extradata == nullptr) return nullptr;
  std::memcpy(context->extradata, config.data(), config.size());
  context->extradata_size = static_cast<int>(config.size());
  context->err_recognition = AV_EF_EXPLODE | AV_EF_BITSTREAM | AV_EF_BUFFER;
  context->thread_count = 1;
  if (avcodec_open2(context.get(), codec, nullptr) < 0) return nullptr;
  return context;
}

PacketPtr PacketOf(std::span<const std::byte> bytes) {
  PacketPtr packet(av_packet_alloc());
  if (!packet || av_new_packet(packet.get(), static_cast<int>(bytes.size())) < 0) return nullptr;
  if (!bytes.empty()) std::memcpy(packet->data, bytes.data(), bytes.size());
  return packet;
}

// Bytes given to the AAC decoder at a time: more than the largest frame of eight channels.
constexpr std::size_t kAacWindow = 64 * 1024;
constexpr std::size_t kAacLargestFrame = 6144 * 8 / 8;

}  // namespace

struct AacFrameSplitter::Context {
  CodecPtr codec;
  FramePtr frame{av_frame_alloc()};
};

AacFrameSplitter::AacFrameSplitter(std::span<const std::byte> config) {
  auto codec = OpenDecoder(AV_CODEC_ID_AAC, config);
  if (!codec) return;
  context_ = std::make_unique<Context>();
  context_->codec = std::move(codec);
}

AacFrameSplitter::~AacFrameSplitter() = default;

bool AacFrameSplitter::FirstDecodes(std::span<const std::byte> bytes) {
  avcodec_flush_buffers(context_->codec.get());
  const PacketPtr packet = PacketOf(bytes);
  if (!packet || avcodec_send_packet(context_->codec.get(), packet.get()) < 0) return false;
  return avcodec_receive_frame(context_->codec.get(), context_->frame.get()) == 0;
}

std::vector<std::uint32_t> AacFrameSplitter::Frames(std::span<const std::byte> bytes, std::size_t max_frames) {
  std::vector<std::uint32_t> lengths;
  if (!context_) return lengths;
  bytes = bytes.first(std::min(bytes.size(), kAacWindow));
  // The decoder takes one frame of a packet at a time and keeps the rest: what a frame it returns
  // says of the packet's bytes left when it began tells where each frame starts.
  avcodec_flush_buffers(context_->codec.get());
  const PacketPtr packet = PacketOf(bytes);
  if (!packet || avcodec_send_packet(context_->codec.get(), packet.get()) < 0) return lengths;
  std::vector<std::size_t> starts;
  while (starts.size() <= max_frames && avcodec_receive_frame(context_->codec.get(), context_->frame.get()) == 0) {
    const auto left = static_cast<std::size_t>(std::max(0, context_->frame->pkt_size));
    const std::size_t start = bytes.size() - std::min(left, bytes.size());
    if (!starts.empty() && start <= starts.back()) break;
    starts.push_back(start);
  }
  for (std::size_t i = 1; i < starts.size(); ++i)
    lengths.push_back(static_cast<std::uint32_t>(starts[i] - starts[i - 1]));
  if (starts.empty() || lengths.size() >= max_frames) return lengths;
  // The last frame that decoded: the fewest bytes it decodes from are its length.
  const std::span<const std::byte> last = bytes.subspan(starts.back());
  std::size_t low = 1;
  std::size_t high = std::min(last.size(), kAacLargestFrame);
  if (high == 0 || !FirstDecodes(last.first(high))) return lengths;
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    if (FirstDecodes(last.first(middle))) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  lengths.push_back(static_cast<std::uint32_t>(high));
  return lengths;
}

bool PictureDecodes(NalCodec codec, std::span<const std::byte> config, std::span<const std::byte> sample) {
  const CodecPtr context = OpenDecoder(codec == NalCodec::kH264 ? AV_CODEC_ID_H264 : AV_CODEC_ID_HEVC, config);
  if (!context) return false;
  const PacketPtr packet = PacketOf(sample);
  if (!packet || avcodec_send_packet(context.get(), packet.get()) < 0) return false;
  if (avcodec_send_packet(context.get(), nullptr) < 0) return false;
  const FramePtr frame(av_frame_alloc());
  if (!frame || avcodec_receive_frame(context.get(), frame.get()) != 0) return false;
  return (frame->decode_error_flags == 0) && (frame->flags & AV_FRAME_FLAG_CORRUPT) == 0;
}

}  // namespace pellora
