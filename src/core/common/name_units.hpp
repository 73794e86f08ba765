#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace pellora {

// A name stored on a medium as UTF-16 code units, as UTF-8 text. NUL units (and the 0xFFFF units
// FAT pads long names with) after its last character end it; a NUL between characters is kept, so
// that what follows it is not lost: the path rules make it safe like any other control character.
std::string NameUnitsToUtf8(std::span<const std::uint16_t> units);

}  // namespace pellora
