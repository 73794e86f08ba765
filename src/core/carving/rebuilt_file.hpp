// Writing a file rebuilt from scattered runs of the medium in the place of the file a carving pass
// wrote in one run, under the same name.
#pragma once

#include <filesystem>
#include <span>

#include "carving/carving_engine.hpp"
#include "rebuild/continuation_search.hpp"

namespace pellora {

class ContentHash;
class Source;

enum class RebuiltWrite {
  kWritten,
  kDestinationFailed,  // the destination refused or filled up: the file at the path is as it was
  kMediumFailed,       // the medium ended or went away before the runs did: the file is as it was
};

// Writes the runs, in order, into a new file beside `path`, then puts it in the place of `path`;
// `head` is written before the runs and `tail` after them (a video's new movie box). With a hash,
// every byte written passes through it.
RebuiltWrite WriteRebuiltFile(Source& medium, std::span<const MediumRun> runs, const std::filesystem::path& path,
                              ContentHash* hash = nullptr, std::span<const std::byte> head = {},
                              std::span<const std::byte> tail = {});

// Writes a carved file anew from the runs (as WriteRebuiltFile). Once written, the file takes the
// runs, their length and, when it had digests of its carved bytes, those of the new ones.
RebuiltWrite RewriteCarvedFile(Source& medium, std::span<const MediumRun> runs, CarvedFile& file);

}  // namespace pellora
