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

// What a NAL unit says about the picture it belongs to, from its header and the first bits of a
// slice header.
struct NalRole {
  bool slice = false;           // carries a slice of a picture
  bool starts_picture = false;  // a slice that opens its picture (first_mb_in_slice 0,
                                // first_slice_segment_in_pic_flag), or a unit that only comes
                                // before a picture's first slice (parameter sets, SEI, delimiter)
  bool key = false;             // a slice of an IDR (H.264) or IRAP (H.265) picture
};

// The role of a whole NAL unit (header included); nullopt when its header is not one the format
// allows or a slice's first fields are not there.
std::optional<NalRole> NalRoleOf(NalCodec codec, std::span<const std::byte> nal);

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
