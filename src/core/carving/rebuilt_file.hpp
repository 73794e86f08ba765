// Writing a file rebuilt from scattered runs of the medium in the place of the file a carving pass
// wrote in one run, under the same name.
#pragma once

#include <filesystem>
#include <span>

#include "rebuild/continuation_search.hpp"

namespace pellora {

class Source;

enum class RebuiltWrite {
  kWritten,
  kDestinationFailed,  // the destination refused or filled up: the file at the path is as it was
  kMediumFailed,       // the medium ended or went away before the runs did: the file is as it was
};

// Writes the runs, in order, into a new file beside `path`, then puts it in the place of `path`;
// `head` is written before the runs and `tail` after them (a video's new movie box).
RebuiltWrite WriteRebuiltFile(Source& medium, std::span<const MediumRun> runs, const std::filesystem::path& path,
                              std::span<const std::byte> head = {}, std::span<const std::byte> tail = {});

}  // namespace pellora
