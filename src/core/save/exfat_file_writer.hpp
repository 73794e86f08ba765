// Writing an exFAT file a search found, read from the volume it was found on.
#pragma once

#include <filesystem>
#include <optional>

#include "exfat/folder_tree.hpp"
#include "save/save_run.hpp"

namespace pellora {

// Writes the file's DataLength bytes under the naming rules: what lies in its clusters up to
// ValidDataLength, zeros after it. A file whose clusters could not all be placed or read is
// written as far as they go and named among the unsaved ones. Returns the path written, also when
// the file ended early; nothing when it was not written.
std::optional<std::filesystem::path> WriteExfatFile(SaveRun& run, const ExfatVolume& volume, const ExfatEntry& file,
                                                    const std::filesystem::path& path);

// Saves the files of an exFAT folder into `folder`, deleted ones included; its subfolders are
// saved by the walk over the tree.
void SaveExfatFolder(SaveRun& run, const ExfatFoundPartition& partition, const ExfatFoundFolder& folder,
                     const std::filesystem::path& destination);

}  // namespace pellora
