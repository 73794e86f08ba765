/*
 * Converts between a RescueMap and GNU ddrescue's mapfile text. Lines are split into
 * blank-separated fields. The first line that is neither blank nor a '#' comment is the status
 * line, and every later one is a block. Each block extends the map to its end and then sets its
 * status, so the extent is the end of the last non-empty block. FormatMapText writes the same
 * shape back with hexadecimal numbers.
 */
#include "imaging/map_text.hpp"

#include <cinttypes>
#include <cstdio>
#include <optional>
#include <vector>

namespace pellora {

namespace {

// Newline is not a blank here because the text is already cut into lines.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// The fields of a line, split at blanks.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && IsSpace(line[at])) ++at;
    const std::size_t start = at;
    while (at < line.size() && !IsSpace(line[at])) ++at;
    if (at > start) fields.push_back(line.substr(start, at - start));
  }
  return fields;
}

// Any non-hexadecimal character gets 99, which is above every base, so ParseNumber refuses it.
int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

// A number as C's strtoull with base 0 reads it, whole field, no sign, no overflow.
std::optional<std::uint64_t> ParseNumber(std::string_view field) {
  // Only a plus sign is dropped; a '-' fails later as a non-digit.
  if (field.starts_with('+')) field.remove_prefix(1);
  unsigned base = 10;
  // "0x" alone has size 2 and stays decimal, where the 'x' is refused. "0" alone stays decimal and
  // reads 0. "017" is octal 15, and "08" is refused.
  if (field.size() > 2 && field[0] == '0' && (field[1] == 'x' || field[1] == 'X')) {
    base = 16;
    field.remove_prefix(2);
  } else if (field.size() > 1 && field[0] == '0') {
    base = 8;
    field.remove_prefix(1);
  }
  if (field.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : field) {
    const auto digit = static_cast<unsigned>(DigitValue(c));
    if (digit >= base) return std::nullopt;
    // The check runs before multiplying: value * base + digit would exceed UINT64_MAX exactly when
    // value > (UINT64_MAX - digit) / base.
    if (value > (UINT64_MAX - digit) / base) return std::nullopt;
    value = value * base + digit;
  }
  return value;
}

std::string Hex(std::uint64_t value, int width) {
  char text[32];
  // Pads to at least width hex digits in capitals, so 4096 with width 8 gives 0x00001000.
  std::snprintf(text, sizeof text, "0x%0*" PRIX64, width, value);
  return text;
}

}  // namespace

std::string MapTextError::Text() const { return line > 0 ? "line " + std::to_string(line) + ": " + reason : reason; }

std::variant<RescueMap, MapTextError> ParseMapText(std::string_view text) {
  bool have_status = false;
  RescueMap map;
  std::uint64_t current_pos = 0;
  MapPhase phase = MapPhase::kCopying;
  int pass = 1;
  std::uint64_t end = 0;  // where the next block must start
  bool have_block = false;
  int number = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t newline = text.find('\n', at);
    // A last line without a newline runs to the end of the text; at then passes the size, which
    // ends the loop.
    if (newline == std::string_view::npos) newline = text.size();
    const std::string_view line = text.substr(at, newline - at);
    at = newline + 1;
    ++number;
    const auto fields = Fields(line);
    if (fields.empty() || fields[0].starts_with('#')) continue;
    if (!have_status) {
      if (fields.size() < 2 || fields.size() > 3 || fields[1].size() != 1)
        return MapTextError{number, "the status line must read \"current_pos current_status [current_pass]\""};
      const auto pos = ParseNumber(fields[0]);
      const auto status = MapPhaseOf(fields[1][0]);
      if (!pos) return MapTextError{number, "the current position is not a number"};
      if (!status) return MapTextError{number, "'" + std::string(fields[1]) + "' is not a status of a run"};
      if (fields.size() == 3) {
        const auto given = ParseNumber(fields[2]);
        // The pass must lie in 1 to 1000000, which also keeps the cast to int exact.
        if (!given || *given < 1 || *given > 1000000) return MapTextError{number, "the pass is not a number of a pass"};
        pass = static_cast<int>(*given);
      }
      current_pos = *pos;
      phase = *status;
      have_status = true;
      continue;
    }
    if (fields.size() != 3 || fields[2].size() != 1)
      return MapTextError{number, "a block line must read \"pos size status\""};
    const auto pos = ParseNumber(fields[0]);
    const auto size = ParseNumber(fields[1]);
    const auto status = BlockStatusOf(fields[2][0]);
    if (!pos || !size) return MapTextError{number, "the position or the size is not a number"};
    if (!status) return MapTextError{number, "'" + std::string(fields[2]) + "' is not a status of a block"};
    // This is checked before pos + size is formed below, so the sum cannot wrap.
    if (*size > UINT64_MAX - *pos) return MapTextError{number, "the block ends beyond what a position can hold"};
    // end is the end of the last non-empty block. A zero-size block is still checked against it
    // and then skipped.
    if (have_block && *pos != end) return MapTextError{number, "the block does not start where the one before it ends"};
    if (*size == 0) continue;
    // Example: a first block "0x1000 0x200 +" gives a map of 0x1000 non-tried bytes, extended to
    // 0x1200, whose last 0x200 bytes are then set to finished.
    if (!have_block) map = RescueMap(*pos);  // before the first block nothing was tried
    map.Extend(*pos + *size);
    map.Set(*pos, *size, *status);
    end = *pos + *size;
    have_block = true;
  }
  // A text of only comments and blank lines is refused. A status line with no blocks gives a map
  // of extent 0.
  if (!have_status) return MapTextError{0, "the map has no status line"};
  map.current_pos = current_pos;
  map.phase = phase;
  map.pass = pass;
  return map;
}

std::string FormatMapText(const RescueMap& map, const MapTextHeader& header) {
  std::string text = "# Mapfile. Created by " + header.program + "\n";
  if (!header.command_line.empty()) text += "# Command line: " + header.command_line + "\n";
  if (!header.start_time.empty()) text += "# Start time:   " + header.start_time + "\n";
  if (!header.current_time.empty()) text += "# Current time: " + header.current_time + "\n";
  text += "# current_pos  current_status  current_pass\n";
  text += Hex(map.current_pos, 8) + "     " + static_cast<char>(map.phase) + "               " +
          std::to_string(map.pass) + "\n";
  text += "#      pos        size  status\n";
  for (const MapBlock& block : map.Blocks())
    text += Hex(block.pos, 8) + "  " + Hex(block.size, 8) + "  " + static_cast<char>(block.status) + "\n";
  return text;
}

}  // namespace pellora
