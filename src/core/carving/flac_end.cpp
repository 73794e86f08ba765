// The end of a FLAC file: the metadata blocks, then frame after frame (each found by its sync code
// and a header whose CRC-8 holds, numbered one after the other) to the frame that holds the last
// sample the stream info announces; that frame is read bit by bit to its end and checked by its
// CRC-16. An ID3v1 tag after it belongs to the file.

#include <array>
#include <cstring>

#include "carving/end_finder.hpp"

namespace pellora {

namespace {

constexpr int kMaxMetadataBlocks = 4096;
constexpr std::uint64_t kMaxFrames = 1ull << 26;

std::uint8_t Crc8(std::span<const std::byte> bytes) {
  std::uint8_t crc = 0;
  for (const std::byte b : bytes) {
    crc ^= std::to_integer<std::uint8_t>(b);
    for (int i = 0; i < 8; ++i) crc = static_cast<std::uint8_t>((crc & 0x80) != 0 ? (crc << 1) ^ 0x07 : crc << 1);
  }
  return crc;
}

std::uint16_t Crc16(std::uint16_t crc, std::span<const std::byte> bytes) {
  static const std::array<std::uint16_t, 256> table = [] {
    std::array<std::uint16_t, 256> t{};
    for (unsigned n = 0; n < 256; ++n) {
      std::uint16_t c = static_cast<std::uint16_t>(n << 8);
      for (int i = 0; i < 8; ++i) c = static_cast<std::uint16_t>((c & 0x8000) != 0 ? (c << 1) ^ 0x8005 : c << 1);
      t[n] = c;
    }
    return t;
  }();
  for (const std::byte b : bytes)
    crc = static_cast<std::uint16_t>((crc << 8) ^ table[((crc >> 8) ^ std::to_integer<std::uint8_t>(b)) & 0xFF]);
  return crc;
}

struct StreamInfo {
  std::uint32_t min_block = 0;
  std::uint32_t max_block = 0;
  std::uint32_t min_frame = 0;
  std::uint32_t sample_bits = 0;
  std::uint64_t total_samples = 0;
};

struct FrameHeader {
  std::uint64_t first_sample = 0;
  std::uint32_t block = 0;
  std::uint32_t channels = 0;
  std::uint32_t assignment = 0;
  std::uint32_t sample_bits = 0;
  std::uint32_t length = 0;  // header bytes, CRC-8 included
};

// The frame header at `at`, when its sync code, fields and CRC-8 hold.
std::optional<FrameHeader> ReadFrameHeader(FileBytes& bytes, std::uint64_t at, const StreamInfo& info) {
  const std::span<const std::byte> h = bytes.Upto(at, 16);
  if (h.size() < 6) return std::nullopt;
  auto byte = [&](std::size_t i) { return std::to_integer<std::uint32_t>(h[i]); };
  if (byte(0) != 0xFF || (byte(1) & 0xFE) != 0xF8) return std::nullopt;
  const bool variable = (byte(1) & 0x01) != 0;
  const std::uint32_t block_code = byte(2) >> 4;
  const std::uint32_t rate_code = byte(2) & 0x0F;
  const std::uint32_t assignment = byte(3) >> 4;
  const std::uint32_t size_code = (byte(3) >> 1) & 0x07;
  if (block_code == 0 || rate_code == 15 || assignment > 10 || size_code == 3 || (byte(3) & 0x01) != 0)
    return std::nullopt;

  // The frame or sample number, coded as UTF-8 is.
  std::size_t i = 4;
  const std::uint32_t lead = byte(i++);
  int more = 0;
  std::uint64_t number = 0;
  if (lead < 0x80) {
    number = lead;
  } else if (lead >= 0xC0 && lead < 0xFE) {
    while ((lead & (0x40u >> more)) != 0) ++more;
    number = lead & (0x3Fu >> more);
    ++more;
  } else {
    return std::nullopt;
  }
  if (more > 6 || (!variable && more > 5)) return std::nullopt;
  for (int k = 0; k < more; ++k) {
    if (i >= h.size()) return std::nullopt;
    const std::uint32_t next = byte(i++);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    number = (number << 6) | (next & 0x3F);
  }

  FrameHeader frame;
  if (block_code == 1)
    frame.block = 192;
  else if (block_code <= 5)
    frame.block = 576u << (block_code - 2);
  else if (block_code >= 8)
    frame.block = 256u << (block_code - 8);
  const std::size_t block_bytes = block_code == 6 ? 1 : block_code == 7 ? 2 : 0;
  const std::size_t rate_bytes = rate_code == 12 ? 1 : rate_code >= 13 ? 2 : 0;
  if (i + block_bytes + rate_bytes + 1 > h.size()) return std::nullopt;
  if (block_bytes == 1) frame.block = byte(i) + 1;
  if (block_bytes == 2) frame.block = ((byte(i) << 8) | byte(i + 1)) + 1;
  i += block_bytes + rate_bytes;
  if (Crc8(h.first(i)) != byte(i)) return std::nullopt;
  frame.length = static_cast<std::uint32_t>(i + 1);

  static constexpr std::uint32_t kSampleBits[8] = {0, 8, 12, 0, 16, 20, 24, 32};
  frame.sample_bits = size_code == 0 ? info.sample_bits : kSampleBits[size_code];
  frame.assignment = assignment;
  frame.channels = assignment < 8 ? assignment + 1 : 2;
  // A fixed-size stream numbers its frames; all but the last have the stream's block size.
  frame.first_sample = variable ? number : number * info.max_block;
  if (frame.block > info.max_block || frame.sample_bits == 0) return std::nullopt;
  return frame;
}

// Reads a frame's bits from the first bit after its header.
class BitReader {
 public:
  BitReader(FileBytes& bytes, std::uint64_t at) : bytes_(bytes), at_(at) {}

  std::optional<std::uint64_t> Read(unsigned count) {
    std::uint64_t value = 0;
    for (unsigned i = 0; i < count; ++i) {
      const auto bit = Bit();
      if (!bit) return std::nullopt;
      value = (value << 1) | *bit;
    }
    return value;
  }
  bool Skip(std::uint64_t count) {
    const std::uint64_t bits = bit_ + count;
    at_ += bits / 8;
    bit_ = static_cast<unsigned>(bits % 8);
    return bytes_.Contains(at_, bit_ == 0 ? 0 : 1);
  }
  // A run of zero bits ended by a one.
  bool SkipUnary() {
    for (;;) {
      const auto bit = Bit();
      if (!bit) return false;
      if (*bit == 1) return true;
      // Whole zero bytes go at once.
      if (bit_ == 0) {
        while (bytes_.U8(at_) == 0) ++at_;
      }
    }
  }
  std::uint64_t ByteAfter() const { return at_ + (bit_ == 0 ? 0 : 1); }

 private:
  std::optional<unsigned> Bit() {
    const auto byte = bytes_.U8(at_);
    if (!byte) return std::nullopt;
    const unsigned bit = (*byte >> (7 - bit_)) & 1u;
    if (++bit_ == 8) {
      bit_ = 0;
      ++at_;
    }
    return bit;
  }

  FileBytes& bytes_;
  std::uint64_t at_;
  unsigned bit_ = 0;
};

bool SkipResidual(BitReader& bits, std::uint32_t block, std::uint32_t order) {
  const auto method = bits.Read(2);
  if (!method || *method > 1) return false;
  const unsigned parameter_bits = *method == 0 ? 4 : 5;
  const std::uint64_t escape = *method == 0 ? 15 : 31;
  const auto partition_order = bits.Read(4);
  if (!partition_order) return false;
  const std::uint32_t partitions = 1u << *partition_order;
  if (block % partitions != 0 || block / partitions < order) return false;
  for (std::uint32_t p = 0; p < partitions; ++p) {
    const std::uint32_t samples = block / partitions - (p == 0 ? order : 0);
    const auto parameter = bits.Read(parameter_bits);
    if (!parameter) return false;
    if (*parameter == escape) {
      const auto raw = bits.Read(5);
      if (!raw || !bits.Skip(std::uint64_t{samples} * *raw)) return false;
      continue;
    }
    for (std::uint32_t s = 0; s < samples; ++s)
      if (!bits.SkipUnary() || !bits.Skip(*parameter)) return false;
  }
  return true;
}

// The byte after the frame's CRC-16, when the frame reads to its end and the CRC holds.
std::optional<std::uint64_t> FrameEnd(FileBytes& bytes, std::uint64_t at, const FrameHeader& frame) {
  BitReader bits(bytes, at + frame.length);
  for (std::uint32_t channel = 0; channel < frame.channels; ++channel) {
    std::uint32_t sample_bits = frame.sample_bits;
    // The side channel of a stereo pair takes one bit more.
    if ((frame.assignment == 8 && channel == 1) || (frame.assignment == 9 && channel == 0) ||
        (frame.assignment == 10 && channel == 1))
      ++sample_bits;
    const auto padding = bits.Read(1);
    const auto type = bits.Read(6);
    const auto wasted = bits.Read(1);
    if (!padding || *padding != 0 || !type || !wasted) return std::nullopt;
    if (*wasted == 1) {
      std::uint32_t k = 1;
      for (auto bit = bits.Read(1); bit && *bit == 0; bit = bits.Read(1))
        if (++k >= sample_bits) return std::nullopt;
      sample_bits -= k;
    }
    if (*type == 0) {
      if (!bits.Skip(sample_bits)) return std::nullopt;
    } else if (*type == 1) {
      if (!bits.Skip(std::uint64_t{sample_bits} * frame.block)) return std::nullopt;
    } else if (*type >= 8 && *type <= 12) {
      const std::uint32_t order = static_cast<std::uint32_t>(*type) - 8;
      if (!bits.Skip(std::uint64_t{sample_bits} * order) || !SkipResidual(bits, frame.block, order))
        return std::nullopt;
    } else if (*type >= 32) {
      const std::uint32_t order = static_cast<std::uint32_t>(*type) - 31;
      if (!bits.Skip(std::uint64_t{sample_bits} * order)) return std::nullopt;
      const auto precision = bits.Read(4);
      if (!precision || *precision == 15) return std::nullopt;
      if (!bits.Skip(5 + std::uint64_t{order} * (*precision + 1)) || !SkipResidual(bits, frame.block, order))
        return std::nullopt;
    } else {
      return std::nullopt;
    }
  }
  const std::uint64_t end = bits.ByteAfter() + 2;
  if (!bytes.Contains(at, end - at)) return std::nullopt;
  // The CRC-16 of a whole frame, its own two bytes included, is zero.
  std::uint16_t crc = 0;
  if (!bytes.Visit(at, end, [&](std::span<const std::byte> view) { crc = Crc16(crc, view); }) || crc != 0)
    return std::nullopt;
  return end;
}

// The next frame header after the one at `at`: the first sync code that starts a valid header
// numbered right after it.
std::optional<std::uint64_t> NextFrame(FileBytes& bytes, std::uint64_t from, std::uint64_t first_sample,
                                       const StreamInfo& info) {
  std::uint64_t at = from;
  for (;;) {
    const std::span<const std::byte> view = bytes.Upto(at);
    if (view.size() < 2) return std::nullopt;
    const void* found = std::memchr(view.data(), 0xFF, view.size() - 1);
    if (found == nullptr) {
      at += view.size() - 1;
      continue;
    }
    const std::uint64_t candidate = at + static_cast<std::uint64_t>(static_cast<const std::byte*>(found) - view.data());
    const auto frame = ReadFrameHeader(bytes, candidate, info);
    if (frame && frame->first_sample == first_sample) return candidate;
    at = candidate + 1;
  }
}

}  // namespace

bool LooksLikeFlac(std::span<const std::byte> head) { return StartsWith(head, "fLaC"); }

FileEnd FindFlacEnd(FileBytes& bytes) {
  if (!bytes.Equals(0, "fLaC")) return std::nullopt;
  std::uint64_t at = 4;
  StreamInfo info;
  for (int blocks = 0;; ++blocks) {
    if (blocks == kMaxMetadataBlocks) return std::nullopt;
    const auto header = bytes.Be32(at);
    if (!header) return std::nullopt;
    const std::uint32_t type = (*header >> 24) & 0x7F;
    const std::uint32_t length = *header & 0xFFFFFF;
    if (blocks == 0) {
      const std::span<const std::byte> s = bytes.Span(at + 4, 34);
      if (type != 0 || length != 34 || s.empty()) return std::nullopt;
      auto b = [&](std::size_t i) { return std::to_integer<std::uint64_t>(s[i]); };
      info.min_block = static_cast<std::uint32_t>((b(0) << 8) | b(1));
      info.max_block = static_cast<std::uint32_t>((b(2) << 8) | b(3));
      info.min_frame = static_cast<std::uint32_t>((b(4) << 16) | (b(5) << 8) | b(6));
      info.sample_bits = static_cast<std::uint32_t>(((b(12) & 0x01) << 4) | (b(13) >> 4)) + 1;
      info.total_samples = ((b(13) & 0x0F) << 32) | (b(14) << 24) | (b(15) << 16) | (b(16) << 8) | b(17);
    } else if (type == 127) {
      return std::nullopt;
    }
    at += 4 + length;
    if ((*header & 0x80000000u) != 0) break;
  }
  // A stream that does not say how long it is has no last frame to look for.
  if (info.total_samples == 0 || info.max_block < 16 || info.min_block > info.max_block) return std::nullopt;

  for (std::uint64_t frames = 0; frames < kMaxFrames; ++frames) {
    const auto frame = ReadFrameHeader(bytes, at, info);
    if (!frame) return std::nullopt;
    const std::uint64_t next_sample = frame->first_sample + frame->block;
    if (next_sample >= info.total_samples) {
      const auto end = FrameEnd(bytes, at, *frame);
      return end ? std::optional(AfterId3v1(bytes, *end)) : std::nullopt;
    }
    const auto next = NextFrame(bytes, at + std::max<std::uint64_t>(frame->length, info.min_frame), next_sample, info);
    if (!next) return std::nullopt;
    at = *next;
  }
  return std::nullopt;
}

}  // namespace pellora
