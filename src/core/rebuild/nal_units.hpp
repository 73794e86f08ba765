// What H.264 and H.265 allow inside a NAL unit, for telling a video's bytes from anything else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace pellora {

enum class NalCodec : std::uint8_t { kH264, kH265 };

// Bytes of a NAL unit's header: 1 (H.264) or 2 (H.265).
constexpr std::size_t NalHeaderBytes(NalCodec codec) { return codec == NalCodec::kH264 ? 1 : 2; }

// A header the format allows: the forbidden bit clear, a unit type that is specified, and (H.265)
// a temporal id.
bool ValidNalHeader(NalCodec codec, std::span<const std::byte> header);

// Tracks the bytes of NAL unit payloads fed piece by piece: emulation prevention keeps the
// three-byte sequences 00 00 00, 00 00 01 and 00 00 02 out of every NAL unit, and lets 00 00 03
// stand only before a byte of 00 to 03.
class NalPayloadScan {
 public:
  // Feeds the next bytes of the same payload; false once the bytes so far cannot be a payload.
  bool Feed(std::span<const std::byte> bytes);
  // The next bytes begin another payload (or the same after a gap): nothing carries over.
  void Restart() { zeros_ = 0, after_escape_ = false; }

 private:
  int zeros_ = 0;              // zero bytes just before
  bool after_escape_ = false;  // 00 00 03 just before
};

}  // namespace pellora
