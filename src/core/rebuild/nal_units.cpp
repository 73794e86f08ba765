#include "rebuild/nal_units.hpp"

#include <cstring>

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
    // Only zeros matter: the bytes up to the next one are passed over at once.
    if (!after_escape_ && i + 1 < size) {
      const void* zero = std::memchr(data + i + 1, 0, size - i - 1);
      if (zero == nullptr) return true;
      i = static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - data) - 1;
    }
  }
  return true;
}

}  // namespace pellora
