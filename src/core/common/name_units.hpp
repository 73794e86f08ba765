#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace pellora {

// Where a name stored as UTF-16 code units ends: at a NUL that nothing but padding follows (NUL or
// 0xFFFF units, as FAT pads its long names, up to the end of the units). None when it fills them.
std::optional<std::size_t> NameEnd(std::span<const std::uint16_t> units);

// Such a name as UTF-8 text, up to its end. A NUL between characters is kept, so that what follows
// it is not lost: the path rules make it safe like any other control character.
std::string NameUnitsToUtf8(std::span<const std::uint16_t> units);

}  // namespace pellora
