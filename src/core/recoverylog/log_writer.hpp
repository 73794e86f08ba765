#pragma once

#include <filesystem>
#include <functional>

#include "common/output_file.hpp"
#include "common/value_stream.hpp"
#include "recoverylog/recovery_log.hpp"

namespace pellora {

// Writes the log of a search. The values go to a file beside path under another name, which takes
// path's name only once every byte is written and on the disk: a failure (a full disk, a missing
// folder) throws LogWriteError with a text that says what failed, names the path and gives the
// system's reason; it leaves no file that looks complete, and an earlier log at path stays as it was.
void WriteRecoveryLog(const std::filesystem::path& path, const LogSource& source);

// The values of a search's log, from its header to its trailer, at out's place: a log that holds
// several searches holds each as a log of its own would.
void WriteLogValues(LogValueWriter& out, const LogSource& source);

// A log file whose values `values` writes, made as WriteRecoveryLog makes one; the file tells how
// many bytes it holds once out is flushed.
void WriteLogFile(const std::filesystem::path& path,
                  const std::function<void(LogValueWriter& out, const OutputFile& file)>& values);

}  // namespace pellora
