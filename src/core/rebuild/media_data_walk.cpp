#include "rebuild/media_data_walk.hpp"

#include <algorithm>
#include <optional>
#include <span>

#include "rebuild/cluster_index.hpp"
#include "rebuild/iso_boxes.hpp"
#include "rebuild/sound_frames.hpp"
#include "storage/source.hpp"

namespace pellora {

namespace {

constexpr std::size_t kWindowBytes = 4u << 20;
// Sound frames of one chunk looked through for the picture after them, at most.
constexpr std::uint64_t kMaxSoundFrames = 1u << 16;

// Reads of the walked range through one window that moves forward.
class WalkWindow {
 public:
  WalkWindow(Source& medium, std::uint64_t end) : medium_(medium), end_(std::min(end, medium.SizeBytes())) {}

  std::uint64_t End() const { return end_; }
  // The bytes [offset, offset + length) clipped to the end; empty when the medium fails there.
  std::span<const std::byte> Get(std::uint64_t offset, std::uint64_t length) {
    if (offset >= end_) return {};
    length = std::min(length, end_ - offset);
    if (offset < base_ || offset + length > base_ + buffer_.size()) {
      const std::uint64_t want = std::min(std::max<std::uint64_t>(length, kWindowBytes), end_ - offset);
      buffer_.resize(static_cast<std::size_t>(want));
      const ReadOutcome read = medium_.ReadAt(offset, buffer_);
      if (!read.ok || read.bytes < length) {
        buffer_.clear();
        return {};
      }
      buffer_.resize(read.bytes);
      base_ = offset;
    }
    return std::span<const std::byte>(buffer_).subspan(static_cast<std::size_t>(offset - base_),
                                                       static_cast<std::size_t>(length));
  }

 private:
  Source& medium_;
  std::uint64_t end_;
  std::uint64_t base_ = 0;
  std::vector<std::byte> buffer_;
};

struct Picture {
  std::uint64_t size = 0;
  bool key = false;
};

class Walker {
 public:
  Walker(Source& medium, std::uint64_t end, bool end_is_told, const WalkPattern& pattern)
      : window_(medium, end), end_is_told_(end_is_told && end <= medium.SizeBytes()), pattern_(pattern) {}

  WalkedMedia Walk(std::uint64_t begin, std::stop_token stop, std::size_t max_pictures);
  bool PictureStartsAt(std::uint64_t at);

 private:
  // Whether the header of a NAL unit that opens a picture lies at `at`, its payload unread: the
  // picture before is complete even where the range or the bytes end inside this one.
  bool PictureHeaderAt(std::uint64_t at);
  struct Nal {
    std::uint64_t length = 0;  // length field included
    NalRole role;
  };
  // The NAL unit at `at` when its length fits the range and its header and payload are the
  // stream's (a unit cut off by the range's end is none).
  std::optional<Nal> ReadNal(std::uint64_t at);
  std::optional<Picture> ReadPicture(std::uint64_t at);
  std::optional<WalkedSound> ReadSound(std::uint64_t at);
  std::optional<std::uint32_t> ReadTelemetry(std::uint64_t at);
  // What may follow a sound chunk: a picture, or a telemetry sample.
  bool ChunkOpensAt(std::uint64_t at) { return PictureStartsAt(at) || ReadTelemetry(at).has_value(); }

  WalkWindow window_;
  bool end_is_told_;
  const WalkPattern& pattern_;
};

std::optional<Walker::Nal> Walker::ReadNal(std::uint64_t at) {
  const std::size_t header = NalHeaderBytes(pattern_.codec);
  const std::uint64_t end = window_.End();
  if (at > end || end - at < pattern_.nal_length + header) return std::nullopt;
  const std::span<const std::byte> prefix = window_.Get(at, pattern_.nal_length);
  if (prefix.size() != pattern_.nal_length) return std::nullopt;
  std::uint64_t length = 0;
  for (const std::byte b : prefix) length = (length << 8) | std::to_integer<std::uint8_t>(b);
  if (length < header || length > kMaxNalBytes || length > end - at - pattern_.nal_length) return std::nullopt;
  const std::span<const std::byte> unit = window_.Get(at + pattern_.nal_length, length);
  if (unit.size() != length) return std::nullopt;
  const auto role = NalRoleOf(pattern_.codec, unit);
  if (!role) return std::nullopt;
  NalPayloadScan scan;
  if (!scan.Feed(unit.subspan(header))) return std::nullopt;
  return Nal{pattern_.nal_length + length, *role};
}

// A picture: the NAL units from one that opens it up to the next that opens another, or to the
// first bytes that are no NAL unit of the stream; at least one of them a slice.
std::optional<Picture> Walker::ReadPicture(std::uint64_t at) {
  Picture picture;
  bool slice = false;
  for (std::uint64_t pos = at;;) {
    const auto nal = ReadNal(pos);
    if (!nal) break;
    if (pos == at && !nal->role.starts_picture) return std::nullopt;
    if (slice && nal->role.starts_picture) break;
    slice = slice || nal->role.slice;
    picture.key = picture.key || nal->role.key;
    pos += nal->length;
    picture.size = pos - at;
    if (picture.size > UINT32_MAX - kMaxNalBytes) return std::nullopt;
  }
  if (!slice) return std::nullopt;
  return picture;
}

bool Walker::PictureHeaderAt(std::uint64_t at) {
  const std::size_t header = NalHeaderBytes(pattern_.codec);
  const std::span<const std::byte> bytes = window_.Get(at, pattern_.nal_length + header + 8);
  if (bytes.size() < pattern_.nal_length + header + 1) return false;
  std::uint64_t length = 0;
  for (std::size_t i = 0; i < pattern_.nal_length; ++i)
    length = (length << 8) | std::to_integer<std::uint8_t>(bytes[i]);
  if (length <= header || length > kMaxNalBytes) return false;
  const auto role = NalRoleOf(pattern_.codec, bytes.subspan(pattern_.nal_length));
  return role && role->starts_picture;
}

bool Walker::PictureStartsAt(std::uint64_t at) { return ReadPicture(at).has_value(); }

std::optional<WalkedSound> Walker::ReadSound(std::uint64_t at) {
  const std::uint64_t end = window_.End();
  WalkedSound sound;
  sound.offset = at;
  if (pattern_.sound == SoundKind::kPcm && pattern_.pcm_frame_bytes != 0) {
    const std::uint64_t frame = pattern_.pcm_frame_bytes;
    const auto take = [&](std::uint64_t bytes) {
      sound.bytes = bytes;
      sound.frames = bytes / frame;
      return sound;
    };
    // Only the chunk sizes the reference's camera wrote: sound has no structure of its own, and a
    // size tried blindly would swallow whatever lies after a cut up to the next picture-like bytes.
    for (const std::uint64_t bytes : pattern_.pcm_chunk_bytes) {
      if (bytes == 0 || bytes > end - at) continue;
      if (ChunkOpensAt(at + bytes) || (end_is_told_ && at + bytes == end)) return take(bytes);
    }
    return std::nullopt;
  }
  if (pattern_.sound == SoundKind::kAac && pattern_.aac != nullptr && pattern_.aac->Usable()) {
    const std::uint64_t most =
        std::min<std::uint64_t>(kMaxSoundFrames, std::max(pattern_.most_sound_frames, 1u) * 4ull);
    std::uint64_t pos = at;
    while (sound.frames < most && pos < end) {
      const std::span<const std::byte> bytes = window_.Get(pos, 64 * 1024);
      const std::vector<std::uint32_t> frames = pattern_.aac->Frames(bytes, 256);
      if (frames.empty()) return std::nullopt;
      for (const std::uint32_t length : frames) {
        if (length > end - pos) return std::nullopt;
        sound.sizes.push_back(length);
        ++sound.frames;
        pos += length;
        sound.bytes = pos - at;
        if (ChunkOpensAt(pos) || (end_is_told_ && pos == end)) return sound;
        if (sound.frames >= most) break;
      }
    }
  }
  return std::nullopt;
}

std::optional<std::uint32_t> Walker::ReadTelemetry(std::uint64_t at) {
  if (!pattern_.telemetry) return std::nullopt;
  const auto length = TelemetrySampleBytes(window_.Get(at, kTelemetryHeaderBytes));
  if (!length || *length > window_.End() - at) return std::nullopt;
  return length;
}

WalkedMedia Walker::Walk(std::uint64_t begin, std::stop_token stop, std::size_t max_pictures) {
  WalkedMedia media;
  media.end = begin;
  std::optional<WalkedPicture> pending;  // taken once what follows it is known
  bool after_sound = true;
  const auto confirm = [&] {
    if (!pending) return;
    media.pictures.push_back(*pending);
    media.end = pending->offset + pending->size;
    pending.reset();
  };
  std::uint64_t at = begin;
  while (at < window_.End() && media.pictures.size() < max_pictures && !stop.stop_requested()) {
    if (const auto picture = ReadPicture(at)) {
      confirm();
      pending = WalkedPicture{at, static_cast<std::uint32_t>(picture->size), picture->key, after_sound};
      after_sound = false;
      at += picture->size;
      continue;
    }
    if (const auto telemetry = ReadTelemetry(at)) {
      // Taken once what follows it is known, as a picture is.
      const std::uint64_t next = at + *telemetry;
      confirm();  // the picture before is whole: a telemetry sample's header follows it
      if (!(end_is_told_ && next == window_.End()) && !PictureStartsAt(next) && !ReadTelemetry(next) &&
          (pattern_.sound == SoundKind::kNone || !ReadSound(next)))
        break;
      media.telemetry.push_back({at, *telemetry});
      media.end = next;
      at = next;
      after_sound = true;
      continue;
    }
    const auto sound = pattern_.sound == SoundKind::kNone ? std::nullopt : ReadSound(at);
    if (!sound) {
      if (PictureHeaderAt(at)) confirm();
      break;
    }
    confirm();
    media.sound.push_back(*sound);
    media.end = at + sound->bytes;
    at += sound->bytes;
    after_sound = true;
  }
  if (pending && end_is_told_ && pending->offset + pending->size == window_.End()) confirm();
  return media;
}

}  // namespace

WalkedMedia WalkMediaData(Source& medium, std::uint64_t begin, std::uint64_t end, bool end_is_told,
                          const WalkPattern& pattern, std::stop_token stop, std::size_t max_pictures) {
  Walker walker(medium, end, end_is_told, pattern);
  return walker.Walk(begin, stop, max_pictures);
}

std::optional<std::uint32_t> TelemetrySampleBytes(std::span<const std::byte> header) {
  if (header.size() < kTelemetryHeaderBytes || BoxBe32(header, 0) != FourCc("DEVC")) return std::nullopt;
  const auto type = std::to_integer<std::uint8_t>(header[4]);
  const auto size = std::to_integer<std::uint32_t>(header[5]);
  const std::uint32_t repeat = *BoxBe16(header, 6);
  if (type != 0 || size == 0 || repeat == 0) return std::nullopt;
  return static_cast<std::uint32_t>(kTelemetryHeaderBytes + (size * repeat + 3) / 4 * 4);
}

bool PictureOpensAt(Source& medium, std::uint64_t at, std::uint64_t end, const WalkPattern& pattern) {
  Walker walker(medium, end, false, pattern);
  return walker.PictureStartsAt(at);
}

}  // namespace pellora
