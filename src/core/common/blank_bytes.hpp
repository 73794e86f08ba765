#pragma once

#include <cstddef>
#include <cstring>
#include <span>

namespace pellora {

// Whether bytes are blank: an emptied card reads as zeros throughout, erased flash as 0xFF. Most of
// a card is one or the other, so the question is asked of every sector, and answered fast: the
// bytes against themselves one byte on.
inline bool BlankBytes(std::span<const std::byte> bytes) {
  if (bytes.empty()) return true;
  if (bytes[0] != std::byte{0x00} && bytes[0] != std::byte{0xFF}) return false;
  return std::memcmp(bytes.data(), bytes.data() + 1, bytes.size() - 1) == 0;
}

}  // namespace pellora
