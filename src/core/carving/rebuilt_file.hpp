// Writing a file rebuilt from scattered runs of the medium in the place of the file a carving pass
// wrote in one run, under the same name.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "carving/carving_engine.hpp"
#include "model/verdict.hpp"
#include "rebuild/continuation_search.hpp"

namespace pellora {

class ContentHash;
class Source;

enum class RebuiltWrite {
  kWritten,
  kDestinationFailed,  // the destination refused or filled up: the file at the path is as it was
  kMediumFailed,       // the medium ended or went away before the runs did: the file is as it was
};

struct RebuiltWriteResult {
  RebuiltWrite end = RebuiltWrite::kWritten;
  // kWritten: bytes of the file that stand for sectors that could not be read (zeros in their place).
  std::uint64_t unreadable = 0;
};

// Writes the runs, in order, into a new file beside `path`, then puts it in the place of `path`
// once every byte is on the destination: a write cut short never takes the name. `head` is written
// before the runs and `tail` after them (a video's new movie box). A sector that cannot be read is
// written as zeros and counted; the file then is not whole. With a hash, every byte written passes
// through it.
RebuiltWriteResult WriteRebuiltFile(Source& medium, std::span<const MediumRun> runs, const std::filesystem::path& path,
                                    ContentHash* hash = nullptr, std::span<const std::byte> head = {},
                                    std::span<const std::byte> tail = {});

// Writes a carved file anew from the runs (as WriteRebuiltFile). Once written, the file takes the
// runs, their length and, when it had digests of its carved bytes, those of the new ones. Its
// verdict is the caller's to give, then NoteUnreadable's.
RebuiltWriteResult RewriteCarvedFile(Source& medium, std::span<const MediumRun> runs, CarvedFile& file);

// A rebuilt file with unreadable bytes is damaged, whatever its check proved of the bytes it read.
void NoteUnreadable(Verdict& verdict, std::uint64_t unreadable);

}  // namespace pellora
