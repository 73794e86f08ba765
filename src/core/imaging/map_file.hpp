// The map file on disk, replaced atomically so that a crash leaves the old or the new.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "storage/map_text.hpp"

namespace pellora {

// Writes the text beside the map as "<map>.tmp", flushes it to the disk, renames it over the map
// and flushes the folder: the map on disk is always a whole one. Returns 0, or errno.
int ReplaceFileAtomically(const std::filesystem::path& path, const std::string& text);
// The same with the text handed over piece by piece by `write`, which calls its sink for each
// piece (a sink that fails returns false) and returns false when it could not be written whole.
int ReplaceFileAtomically(const std::filesystem::path& path,
                          const std::function<bool(const std::function<bool(std::string_view)>&)>& write);

}  // namespace pellora
