// Sixteen bytes compared at once, for searches that pass over most bytes of a card (GCC and Clang
// vector extensions: SSE2 on x86-64, NEON on ARM, plain code elsewhere).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace pellora {

// Sixteen bytes; a comparison gives 0xFF in each lane where it holds, 0 elsewhere.
using ByteLanes = std::uint8_t __attribute__((vector_size(16)));
constexpr std::size_t kByteLanes = sizeof(ByteLanes);

inline ByteLanes LoadLanes(const std::uint8_t* at) {
  ByteLanes lanes;
  std::memcpy(&lanes, at, sizeof lanes);
  return lanes;
}

// The lane at the lowest address among those set in a comparison's result, or kByteLanes when none is.
template <typename Result>
std::size_t FirstSetLane(const Result& result) {
  static_assert(sizeof(Result) == kByteLanes);
  std::uint64_t low = 0;
  std::uint64_t high = 0;
  std::memcpy(&low, &result, 8);
  std::memcpy(&high, reinterpret_cast<const char*>(&result) + 8, 8);
  // The lowest address is the least significant byte of a word read on a little-endian machine,
  // the most significant on a big-endian one.
  const auto first = [](std::uint64_t word) {
    const int bits = std::endian::native == std::endian::little ? std::countr_zero(word) : std::countl_zero(word);
    return static_cast<std::size_t>(bits / 8);
  };
  if (low != 0) return first(low);
  if (high != 0) return 8 + first(high);
  return kByteLanes;
}

}  // namespace pellora
