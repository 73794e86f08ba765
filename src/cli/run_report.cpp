/*
 * Wraps the program's run report for the command line: adds the --report option, starts a report
 * tagged with the version and the rebuilt command line, and finishes it by writing DFXML, printing
 * the reason to stderr when that fails.
 */
#include "run_report.hpp"

#include <iostream>

#include <CLI/CLI.hpp>

namespace pellora::cli {

CLI::Option* AddReportOption(CLI::App& command, std::optional<std::string>& report) {
  return command.add_option("--report", report,
                            "Write a report of the run (DFXML): the drive, and every file written with its runs on "
                            "the drive, MD5 and SHA-256");
}

RecoveryReport StartReport(CliContext& context, const std::string& device) {
  return pellora::StartReport(context.app, device, PELLORA_VERSION, context.options.command_line);
}

bool FinishReport(RecoveryReport& report, const std::string& path, std::string outcome) {
  EndReport(report, std::move(outcome));
  std::string why;
  if (WriteDfxml(report, path, &why)) return true;
  std::cerr << why << '\n';
  return false;
}

}  // namespace pellora::cli
