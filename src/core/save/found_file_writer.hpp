// Saving the files of the found volumes: one file, and the files of one folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <utility>

#include "model/file_list.hpp"
#include "model/found_ref.hpp"
#include "save/save_run.hpp"

namespace pellora {

// Writes a file of a line under the naming rules, its bytes read from where its volume says they
// lie. A file whose place cannot be read is not written and named among the unsaved ones; one that
// ends early (a skip, a stop, a read that failed) is written as far as it goes and named too.
// Returns the path written, also when the file ended early; nothing when it was not written.
std::optional<std::filesystem::path> WriteFoundFile(SaveRun& run, const FileListRow& file,
                                                    const std::filesystem::path& path);

// Saves the files of one folder of a volume into `destination`, deleted ones included, each under
// its own name or, when that makes the path too long, its short name. A file that may only be
// saved where none of its name is (an index entry's) counts as an invalid entry when one is.
// Subfolders are saved by the walk over the tree.
void SaveFolderFiles(SaveRun& run, const FoundRef& folder, const std::filesystem::path& destination);

// Runs fn under a step of the file system's saving, or as it is when it names no such step.
template <typename Fn>
void InStep(SaveRun& run, const std::optional<SaveStep>& step, Fn&& fn) {
  if (step)
    run.app.reporter.Guarded(step->label, "S", step->site, std::forward<Fn>(fn));
  else
    std::forward<Fn>(fn)();
}

// The number of files SaveFolderFiles would hand to the file writer.
std::uint64_t CountFolderFiles(SaveRun& run, const FoundRef& folder);

}  // namespace pellora
