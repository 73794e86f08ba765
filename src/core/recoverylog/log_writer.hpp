#pragma once

#include <filesystem>

#include "recoverylog/recovery_log.hpp"

namespace pellora {

// Writes the log of a search. The values go to a file beside path under another name, which takes
// path's name only once every byte is written and on the disk: a failure (a full disk, a missing
// folder) throws LogWriteError with a text that says what failed, names the path and gives the
// system's reason; it leaves no file that looks complete, and an earlier log at path stays as it was.
void WriteRecoveryLog(const std::filesystem::path& path, const LogSource& source);

}  // namespace pellora
