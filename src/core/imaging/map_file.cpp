/*
 * Loads a rescue map from disk and reports one of three outcomes in a MapFileRead: the file is
 * missing, an error message naming the path, or the parsed map. Existence and size are checked
 * before the whole text is read and handed to ParseMapText.
 */
#include "imaging/map_file.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace pellora {

MapFileRead ReadMapFile(const std::filesystem::path& path) {
  MapFileRead read;
  std::error_code error;
  const bool exists = std::filesystem::exists(path, error);
  // An absent file counts as missing, not as an error. A failing existence check falls through so
  // that file_size reports its message.
  if (!exists && !error) {
    read.missing = true;
    return read;
  }
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error) {
    read.error = "The map file " + path.string() + " cannot be read: " + error.message();
    return read;
  }
  // The cap is checked before reading so that the whole text is never held for an oversized file.
  if (size > kMaxMapFileBytes) {
    read.error = "The map file " + path.string() + " is too large to be a map.";
    return read;
  }
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  if (!in && !in.eof()) {
    read.error = "The map file " + path.string() + " cannot be read: " + std::strerror(errno);
    return read;
  }
  auto parsed = ParseMapText(text.str());
  if (const auto* refused = std::get_if<MapTextError>(&parsed)) {
    read.error = "The map file " + path.string() + " is damaged (" + refused->Text() + ").";
    return read;
  }
  read.map = std::move(std::get<RescueMap>(parsed));
  return read;
}

}  // namespace pellora
