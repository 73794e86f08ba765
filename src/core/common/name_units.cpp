#include "common/name_units.hpp"

#include <algorithm>

#include "common/text.hpp"

namespace pellora {

std::optional<std::size_t> NameEnd(std::span<const std::uint16_t> units) {
  const auto padding = [](std::uint16_t unit) { return unit == 0 || unit == 0xFFFF; };
  for (std::size_t at = 0; at < units.size(); ++at)
    if (units[at] == 0 && std::all_of(units.begin() + static_cast<std::ptrdiff_t>(at), units.end(), padding)) return at;
  return std::nullopt;
}

std::string NameUnitsToUtf8(std::span<const std::uint16_t> units) {
  const std::size_t length = NameEnd(units).value_or(units.size());
  std::string utf16;
  utf16.reserve(2 * length);
  for (const std::uint16_t unit : units.first(length)) {
    // Each unit is split low byte first, giving the UTF-16LE bytes the converter reads.
    utf16.push_back(static_cast<char>(unit & 0xFF));
    utf16.push_back(static_cast<char>(unit >> 8));
  }
  return Utf16LeToUtf8(utf16);
}

}  // namespace pellora
