/*
 * Decodes the first picture of a video held in memory. A FrameMemoryInput cursor, read and moved
 * by ReadFrameInput and SeekFrameInput, serves as a custom AVIOContext so libavformat reads the
 * span as a file. Each libav object is tied to a unique_ptr with a matching free functor, so every
 * early return releases what was made so far. FirstVideoFrame goes through the order libav needs:
 * open the input, find the stream info, pick the best video stream and its decoder, open the
 * codec, feed that stream's packets up to a cap, then drain the decoder. RgbOf turns the decoded
 * YUV frame into packed RGB.
 */
#include "carving/video_frame.hpp"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

namespace pellora {

namespace {

// A picture larger than this many pixels is not turned into a thumbnail (8K and beyond).
constexpr std::int64_t kMostFramePixels = std::int64_t{8192} * 4320;
// Packets read before giving up on a first picture (a stream that opens with sound, or frames
// that need earlier ones).
constexpr int kMostFramePackets = 300;
// Size of libavformat's read buffer. It is allocated with av_malloc because the context owns it
// and may replace it.
constexpr int kFrameIoBuffer = 64 * 1024;

// The file's bytes as libavformat reads them: a cursor over memory that may seek.
struct FrameMemoryInput {
  // Not owned: the bytes must outlive the AVIOContext that reads them.
  std::span<const std::byte> bytes;
  std::size_t at = 0;
};

int ReadFrameInput(void* opaque, std::uint8_t* buffer, int size) {
  auto& input = *static_cast<FrameMemoryInput*>(opaque);
  // at never passes the size, because reads take at most what is left and seeks refuse targets
  // past the end, so this subtraction cannot wrap.
  const std::size_t left = input.bytes.size() - input.at;
  // AVERROR_EOF, not 0, is how libavformat learns the input has ended.
  if (left == 0 || size <= 0) return AVERROR_EOF;
  // Example: with 1000 bytes left and a request of 65536, 1000 bytes are copied and returned.
  const std::size_t taken = std::min(left, static_cast<std::size_t>(size));
  std::memcpy(buffer, input.bytes.data() + input.at, taken);
  input.at += taken;
  return static_cast<int>(taken);
}

std::int64_t SeekFrameInput(void* opaque, std::int64_t offset, int whence) {
  auto& input = *static_cast<FrameMemoryInput*>(opaque);
  const auto size = static_cast<std::int64_t>(input.bytes.size());
  // AVSEEK_SIZE asks only for the total size; the cursor does not move.
  if ((whence & AVSEEK_SIZE) != 0) return size;
  std::int64_t target = offset;
  // The AVSEEK_FORCE bit is masked off, so a forced seek is handled like a plain one.
  switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET:
      break;
    case SEEK_CUR:
      target += static_cast<std::int64_t>(input.at);
      break;
    case SEEK_END:
      target += size;
      break;
    default:
      return -1;
  }
  // Seeking exactly to the end is accepted; the next read then reports AVERROR_EOF.
  if (target < 0 || target > size) return -1;
  input.at = static_cast<std::size_t>(target);
  return target;
}

struct FrameIoFree {
  void operator()(AVIOContext* io) const {
    if (io == nullptr) return;
    // libav may have swapped the buffer given to avio_alloc_context, so the buffer the context
    // holds now is freed, then the context.
    av_freep(static_cast<void*>(&io->buffer));
    avio_context_free(&io);
  }
};
struct FrameFormatFree {
  // With AVFMT_FLAG_CUSTOM_IO set, closing the input leaves pb alone, which is why the AVIOContext
  // has its own deleter.
  void operator()(AVFormatContext* format) const { avformat_close_input(&format); }
};
struct FrameCodecFree {
  void operator()(AVCodecContext* codec) const { avcodec_free_context(&codec); }
};
struct FramePacketFree {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct FramePictureFree {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};

// The fixed-point conversion can land outside 0..255, for example a bright luma plus a strong red
// difference.
std::uint8_t Clamped(int value) { return static_cast<std::uint8_t>(std::clamp(value, 0, 255)); }

// The picture as RGB, BT.601 (full range for the JPEG layouts and frames that say so).
std::optional<VideoFrame> RgbOf(const AVFrame& frame) {
  // The shifts are log2 of the chroma subsampling: 1 halves the chroma plane in that direction.
  int shift_x = 0;
  int shift_y = 0;
  bool interleaved_chroma = false;
  // Starts from the frame's own range tag; the J layouts below force full range.
  bool full = frame.color_range == AVCOL_RANGE_JPEG;
  switch (frame.format) {
    case AV_PIX_FMT_YUVJ420P:
      full = true;
      [[fallthrough]];
    case AV_PIX_FMT_YUV420P:
      shift_x = shift_y = 1;
      break;
    case AV_PIX_FMT_YUVJ422P:
      full = true;
      [[fallthrough]];
    case AV_PIX_FMT_YUV422P:
      shift_x = 1;
      break;
    case AV_PIX_FMT_YUVJ444P:
      full = true;
      [[fallthrough]];
    case AV_PIX_FMT_YUV444P:
      break;
    case AV_PIX_FMT_NV12:
      shift_x = shift_y = 1;
      interleaved_chroma = true;
      break;
    default:
      // Any other pixel layout yields no picture.
      return std::nullopt;
  }
  // Checked before allocating: the cap is 8192 × 4320 = 35,389,440 pixels, about 106 MB of RGB.
  if (frame.width <= 0 || frame.height <= 0 || std::int64_t{frame.width} * frame.height > kMostFramePixels)
    return std::nullopt;
  VideoFrame picture{.width = frame.width, .height = frame.height, .rgb = {}};
  // The product is taken in size_t so a large frame does not overflow int.
  picture.rgb.resize(static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height) * 3);
  std::uint8_t* out = picture.rgb.data();
  for (int y = 0; y < frame.height; ++y) {
    const std::uint8_t* luma = frame.data[0] + static_cast<std::ptrdiff_t>(y) * frame.linesize[0];
    // With 4:2:0, rows 0 and 1 both read chroma row 0, rows 2 and 3 row 1.
    const int cy = y >> shift_y;
    const std::uint8_t* u_row = frame.data[1] + static_cast<std::ptrdiff_t>(cy) * frame.linesize[1];
    // NV12 keeps U and V interleaved in data[1], so V is the byte after U.
    const std::uint8_t* v_row =
        interleaved_chroma ? u_row + 1 : frame.data[2] + static_cast<std::ptrdiff_t>(cy) * frame.linesize[2];
    // Each pixel uses integer arithmetic with coefficients scaled by 1000 and is written as three
    // bytes, R then G then B.
    for (int x = 0; x < frame.width; ++x) {
      // For NV12, x = 5 uses chroma pair 2, so cx = 4: U at 4 and V at 5.
      const int cx = interleaved_chroma ? (x >> shift_x) * 2 : x >> shift_x;
      // Limited-range luma 16..235 is stretched to 0..255: 16 gives 0, and 235 gives (219 × 255) /
      // 219 = 255.
      const int l = full ? luma[x] : (luma[x] - 16) * 255 / 219;
      // Chroma is centred on 128, so mid-grey chroma gives u = v = 0.
      const int u = u_row[cx] - 128;
      const int v = v_row[cx] - 128;
      *out++ = Clamped(l + (1402 * v) / 1000);
      *out++ = Clamped(l - (344 * u + 714 * v) / 1000);
      *out++ = Clamped(l + (1772 * u) / 1000);
    }
  }
  return picture;
}

}  // namespace

std::optional<VideoFrame> FirstVideoFrame(std::span<const std::byte> file) {
  // A function-local once_flag sets the libav log level once per process, even when several
  // threads call in together.
  static std::once_flag quiet;
  std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
  // Empty input returns before anything is allocated.
  if (file.empty()) return std::nullopt;
  FrameMemoryInput input{.bytes = file, .at = 0};
  auto* io_buffer = static_cast<std::uint8_t*>(av_malloc(kFrameIoBuffer));
  if (io_buffer == nullptr) return std::nullopt;
  std::unique_ptr<AVIOContext, FrameIoFree> io(
      avio_alloc_context(io_buffer, kFrameIoBuffer, 0, &input, &ReadFrameInput, nullptr, &SeekFrameInput));
  if (!io) {
    // The buffer has no owner until the context exists, so it is freed here by hand.
    av_free(io_buffer);
    return std::nullopt;
  }
  AVFormatContext* opened = avformat_alloc_context();
  if (opened == nullptr) return std::nullopt;
  // With CUSTOM_IO, format uses io without freeing it. format is declared later than io, so it is
  // destroyed first.
  opened->pb = io.get();
  opened->flags |= AVFMT_FLAG_CUSTOM_IO;
  // On failure avformat_open_input frees the context itself.
  if (avformat_open_input(&opened, nullptr, nullptr, nullptr) < 0) return std::nullopt;
  // Wrapped only after the open succeeds, because a failed open has already freed the context.
  const std::unique_ptr<AVFormatContext, FrameFormatFree> format(opened);
  // This fills in the codec parameters that av_find_best_stream and avcodec_parameters_to_context
  // read.
  if (avformat_find_stream_info(format.get(), nullptr) < 0) return std::nullopt;
  const AVCodec* decoder = nullptr;
  // av_find_best_stream also sets decoder to the decoder for the stream it picks.
  const int stream = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
  if (stream < 0 || decoder == nullptr) return std::nullopt;
  const std::unique_ptr<AVCodecContext, FrameCodecFree> codec(avcodec_alloc_context3(decoder));
  if (!codec || avcodec_parameters_to_context(codec.get(), format->streams[stream]->codecpar) < 0) return std::nullopt;
  // One decoding thread: with frame threading the decoder hands out pictures only after several
  // packets.
  codec->thread_count = 1;
  if (avcodec_open2(codec.get(), decoder, nullptr) < 0) return std::nullopt;
  const std::unique_ptr<AVPacket, FramePacketFree> packet(av_packet_alloc());
  const std::unique_ptr<AVFrame, FramePictureFree> frame(av_frame_alloc());
  if (!packet || !frame) return std::nullopt;
  // Packets of every stream count toward the cap, so a long run of sound packets before the video
  // can use it up.
  for (int read = 0; read < kMostFramePackets && av_read_frame(format.get(), packet.get()) >= 0; ++read) {
    const bool ours = packet->stream_index == stream;
    const int sent = ours ? avcodec_send_packet(codec.get(), packet.get()) : 0;
    // Released right after sending; the decoder keeps its own reference to the data.
    av_packet_unref(packet.get());
    if (!ours || sent < 0) continue;
    // One receive per packet: a decoder that needs more input returns non-zero and the loop reads
    // on. A frame whose layout RgbOf refuses still ends the search with nothing.
    if (avcodec_receive_frame(codec.get(), frame.get()) == 0) return RgbOf(*frame);
  }
  // A decoder that holds frames back gives them up at the end of the stream.
  if (avcodec_send_packet(codec.get(), nullptr) >= 0 && avcodec_receive_frame(codec.get(), frame.get()) == 0)
    return RgbOf(*frame);
  // Reached when reading ended or hit the cap and the drained decoder still gave no frame.
  return std::nullopt;
}

}  // namespace pellora
