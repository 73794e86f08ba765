// Sectors as hex and text rows, for pellora-cli sectors.
#include "hex_dump.hpp"

#include <cstdio>

namespace pellora::cli {

// A 512-byte sector gives 32 rows with offsets 000 to 1f0. A short last row is padded with three
// spaces per missing byte, so the text column stays aligned.
std::string HexDumpSector(std::span<const std::byte> sector) {
  std::string out;
  char cell[24];
  for (std::size_t row = 0; row < sector.size(); row += 16) {
    // The offset takes three hex digits, which covers 4096 bytes; larger offsets widen the column.
    std::snprintf(cell, sizeof cell, "%03zx  ", row);
    out += cell;
    std::string text;
    for (std::size_t i = 0; i < 16; ++i) {
      if (row + i < sector.size()) {
        const auto value = std::to_integer<unsigned>(sector[row + i]);
        std::snprintf(cell, sizeof cell, "%02x ", value);
        out += cell;
        text.push_back(value >= 0x20 && value < 0x7F ? static_cast<char>(value) : '.');
      } else {
        out += "   ";
      }
      // An extra space after the eighth byte splits the hex into two groups of eight.
      if (i == 7) out += ' ';
    }
    out += " |" + text + "|\n";
  }
  return out;
}

std::string HexString(std::span<const std::byte> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::byte b : bytes) {
    const auto value = std::to_integer<unsigned>(b);
    // The high nibble comes first, so 0xA5 gives "a5".
    out.push_back(kDigits[value >> 4]);
    out.push_back(kDigits[value & 0xF]);
  }
  return out;
}

}  // namespace pellora::cli
