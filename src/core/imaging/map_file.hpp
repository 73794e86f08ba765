// The map file on disk: read whole, and replaced atomically so that a crash leaves the old or the new.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "common/file_writes.hpp"  // ReplaceFileAtomically: the map on disk is always a whole one
#include "imaging/map_text.hpp"

namespace pellora {

// A map file as found: missing (a new run), read, or refused with the reason.
struct MapFileRead {
  bool missing = false;
  std::optional<RescueMap> map;
  std::string error;  // refused: why, for a person
};

// Map files hold one line per block; a file larger than this is no map of ours or ddrescue's.
inline constexpr std::uintmax_t kMaxMapFileBytes = 256u << 20;

MapFileRead ReadMapFile(const std::filesystem::path& path);

}  // namespace pellora
