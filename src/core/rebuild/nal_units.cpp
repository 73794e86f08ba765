#include "rebuild/nal_units.hpp"

#include <array>
#include <cstring>

#include "rebuild/byte_lanes.hpp"

namespace pellora {

bool ValidNalHeader(NalCodec codec, std::span<const std::byte> header) {
  if (header.size() < NalHeaderBytes(codec)) return false;
  const auto first = std::to_integer<std::uint8_t>(header[0]);
  if ((first & 0x80) != 0) return false;  // forbidden_zero_bit
  if (codec == NalCodec::kH264) {
    const unsigned type = first & 0x1F;
    return type >= 1 && type <= 23;
  }
  const unsigned type = (first >> 1) & 0x3F;
  const auto second = std::to_integer<std::uint8_t>(header[1]);
  // Types 48..63 are unspecified; nuh_temporal_id_plus1 is never 0.
  return type <= 47 && (second & 0x07) != 0;
}

namespace {

// The first bits of a slice header, with emulation prevention bytes taken out.
class SliceBits {
 public:
  explicit SliceBits(std::span<const std::byte> payload) {
    int zeros = 0;
    for (const std::byte b : payload) {
      const auto byte = std::to_integer<std::uint8_t>(b);
      if (zeros >= 2 && byte == 3) {
        zeros = 0;
        continue;
      }
      zeros = byte == 0 ? zeros + 1 : 0;
      bytes_[size_++] = byte;
      if (size_ == bytes_.size()) break;
    }
  }
  std::optional<unsigned> Bit() {
    if (bit_ >= size_ * 8) return std::nullopt;
    const unsigned value = (bytes_[bit_ / 8] >> (7 - bit_ % 8)) & 1u;
    ++bit_;
    return value;
  }
  // An unsigned Exp-Golomb number; nullopt past the bytes or beyond 32 bits.
  std::optional<std::uint32_t> Ue() {
    int zeros = 0;
    for (;;) {
      const auto bit = Bit();
      if (!bit) return std::nullopt;
      if (*bit == 1) break;
      if (++zeros > 31) return std::nullopt;
    }
    std::uint64_t value = 0;
    for (int i = 0; i < zeros; ++i) {
      const auto bit = Bit();
      if (!bit) return std::nullopt;
      value = (value << 1) | *bit;
    }
    return static_cast<std::uint32_t>((std::uint64_t{1} << zeros) - 1 + value);
  }

 private:
  std::array<std::uint8_t, 16> bytes_{};
  std::size_t size_ = 0;
  std::size_t bit_ = 0;
};

}  // namespace

std::optional<NalRole> NalRoleOf(NalCodec codec, std::span<const std::byte> nal) {
  if (!ValidNalHeader(codec, nal)) return std::nullopt;
  const auto first = std::to_integer<std::uint8_t>(nal[0]);
  SliceBits bits(nal.subspan(NalHeaderBytes(codec)));
  NalRole role;
  if (codec == NalCodec::kH264) {
    const unsigned type = first & 0x1F;
    if (type == 1 || type == 5) {
      // first_mb_in_slice, slice_type (0..9), pic_parameter_set_id (0..255)
      const auto first_mb = bits.Ue();
      const auto slice_type = bits.Ue();
      const auto pps = bits.Ue();
      if (!first_mb || !slice_type || !pps || *slice_type > 9 || *pps > 255) return std::nullopt;
      role.slice = true;
      role.starts_picture = *first_mb == 0;
      role.key = type == 5;
    } else {
      // SEI, sequence and picture parameter sets, the delimiter and the prefixes 14..18 come only
      // before a picture's first slice.
      role.starts_picture = type == 6 || type == 7 || type == 8 || type == 9 || (type >= 14 && type <= 18);
    }
    return role;
  }
  const unsigned type = (first >> 1) & 0x3F;
  if (type <= 31) {
    // Types 10..15 and 22..31 are reserved slice types.
    if ((type >= 10 && type <= 15) || type >= 22) return std::nullopt;
    const auto flag = bits.Bit();
    if (!flag) return std::nullopt;
    role.slice = true;
    role.starts_picture = *flag == 1;
    role.key = type >= 16 && type <= 21;
    return role;
  }
  // Parameter sets, the delimiter, prefix SEI and the reserved 41..47 open an access unit.
  role.starts_picture = (type >= 32 && type <= 35) || type == 39 || (type >= 41 && type <= 47);
  return role;
}

namespace {

// The first i in [from, size - 1) with data[i] == data[i + 1] == 0, or size - 1 when there is
// none (from < size). Only such pairs can break a payload, and in coded video they are rare, so
// sixteen positions are tested at once: a byte of here | next is zero where a zero follows a zero.
std::size_t NextZeroPair(const std::uint8_t* data, std::size_t from, std::size_t size) {
  std::size_t i = from;
  for (; i + kByteLanes + 1 <= size; i += kByteLanes) {
    const std::size_t lane = FirstSetLane((LoadLanes(data + i) | LoadLanes(data + i + 1)) == 0);
    if (lane != kByteLanes) return i + lane;
  }
  for (; i + 1 < size; ++i)
    if (data[i] == 0 && data[i + 1] == 0) return i;
  return size == 0 ? 0 : size - 1;
}

}  // namespace

bool NalPayloadScan::Feed(std::span<const std::byte> bytes) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const std::size_t size = bytes.size();
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint8_t byte = data[i];
    if (after_escape_) {
      after_escape_ = false;
      if (byte > 3) return false;
    }
    if (byte == 0) {
      if (++zeros_ >= 3) return false;
      continue;
    }
    if (zeros_ >= 2) {
      if (byte <= 2) return false;
      after_escape_ = byte == 3;
    }
    zeros_ = 0;
    // Nothing carries over past a byte that is neither zero nor an escape: the bytes up to the next
    // two zeros in a row (or the last byte, which may begin a pair with the next piece) are passed
    // over at once.
    if (!after_escape_ && i + 1 < size) i = NextZeroPair(data, i + 1, size) - 1;
  }
  return true;
}

}  // namespace pellora
