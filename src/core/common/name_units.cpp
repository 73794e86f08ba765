#include "common/name_units.hpp"

#include "common/text.hpp"

namespace pellora {

std::string NameUnitsToUtf8(std::span<const std::uint16_t> units) {
  std::size_t length = units.size();
  while (length > 0 && (units[length - 1] == 0 || units[length - 1] == 0xFFFF)) --length;
  std::string utf16;
  utf16.reserve(2 * length);
  for (const std::uint16_t unit : units.first(length)) {
    utf16.push_back(static_cast<char>(unit & 0xFF));
    utf16.push_back(static_cast<char>(unit >> 8));
  }
  return Utf16LeToUtf8(utf16);
}

}  // namespace pellora
