// --report FILE.xml of the commands that write recovered files: a DFXML document of the run.
#pragma once

#include <optional>
#include <string>

#include "app/run_report.hpp"
#include "cli_context.hpp"

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace pellora::cli {

// Adds --report FILE.xml to a command.
CLI::Option* AddReportOption(CLI::App& command, std::optional<std::string>& report);

// The report of a run about to start that reads the drive of device_path.
RecoveryReport StartReport(CliContext& context, const std::string& device_path);

// Writes the finished report (its end time set now). False, with the message on stderr, when the
// document could not be written whole; nothing is left at its path then.
bool FinishReport(RecoveryReport& report, const std::string& path, std::string outcome);

}  // namespace pellora::cli
