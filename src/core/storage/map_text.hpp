// GNU ddrescue's mapfile as text: a status line, then "pos size status" lines, read and written.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "storage/rescue_map.hpp"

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
// first block starts after 0 is not tried before it. The text comes in pieces cut anywhere, so a
// map of millions of lines is read without holding its text; nothing in it can make the reader
// use more than memory in proportion to the text.
class MapTextReader {
 public:
  // False once the text is refused (the rest is not looked at).
  bool Feed(std::string_view piece);
  // After the last piece: the map, or why it is refused.
  std::variant<RescueMap, MapTextError> Finish();

 private:
  bool Line(std::string_view line);
  bool Fail(std::string reason);

  std::string partial_;  // a line cut by the end of a piece
  std::optional<MapTextError> error_;
  RescueMap map_;
  bool have_status_ = false;
  bool have_block_ = false;
  std::uint64_t current_pos_ = 0;
  MapPhase phase_ = MapPhase::kCopying;
  int pass_ = 1;
  int number_ = 0;  // of the line being read
};

std::variant<RescueMap, MapTextError> ParseMapText(std::string_view text);

// The lines ddrescue and ddrescuelog read: comment lines, the status line and one line per block.
struct MapTextHeader {
  std::string program = "Pellora";
  std::string command_line;
  std::string start_time;  // "2026-12-13 04:34:18"
  std::string current_time;
};
// Hands the text to `sink` piece by piece (false from the sink ends it: returns false).
bool WriteMapText(const RescueMap& map, const MapTextHeader& header, const std::function<bool(std::string_view)>& sink);
std::string FormatMapText(const RescueMap& map, const MapTextHeader& header);

// A map file as found: missing (a new run), read, or refused with the reason.
struct MapFileRead {
  bool missing = false;
  std::optional<RescueMap> map;
  std::string error;  // refused: why, for a person
};

// Map files hold one line per block of about 26 bytes; a file larger than this (some 40 million
// blocks) is no map of ours or ddrescue's.
inline constexpr std::uintmax_t kMaxMapFileBytes = std::uintmax_t{1} << 30;

MapFileRead ReadMapFile(const std::filesystem::path& path);

}  // namespace pellora
