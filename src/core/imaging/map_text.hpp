// GNU ddrescue's mapfile as text: a status line, then "pos size status" lines, read and written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "imaging/rescue_map.hpp"

namespace pellora {

// Why a map's text was refused: the line (1-based, 0 for the whole text) and what is wrong there.
struct MapTextError {
  int line = 0;
  std::string reason;

  std::string Text() const;
};

// Reads a mapfile as ddrescue writes it: '#' comments and blank lines anywhere, then the status
// line "current_pos current_status [current_pass]", then blocks "pos size status" that follow each
// other without gap or overlap. Numbers may be decimal, 0x hexadecimal or 0 octal. A map whose
// first block starts after 0 is not tried before it. Nothing in the text can make the reader use
// more than memory in proportion to the text.
std::variant<RescueMap, MapTextError> ParseMapText(std::string_view text);

// The lines ddrescue and ddrescuelog read: comment lines, the status line and one line per block.
struct MapTextHeader {
  std::string program = "Pellora";
  std::string command_line;
  std::string start_time;  // "2026-12-13 04:34:18"
  std::string current_time;
};
std::string FormatMapText(const RescueMap& map, const MapTextHeader& header);

}  // namespace pellora
