#include "run_report.hpp"

#include <filesystem>
#include <iostream>
#include <memory>

#include <CLI/CLI.hpp>

namespace pellora::cli {

CLI::Option* AddReportOption(CLI::App& command, std::optional<std::string>& report) {
  return command.add_option("--report", report,
                            "Write a report of the run (DFXML): the drive, and every file written with its runs on "
                            "the drive, MD5 and SHA-256");
}

RecoveryReport StartReport(CliContext& context, const std::string& device) {
  RecoveryReport report;
  report.command_line = context.options.command_line;
  report.version = PELLORA_VERSION;
  report.start_time = ReportTimeNow();
  const auto entry = context.app.devices.Find(device);
  std::error_code ignored;
  report.source_path =
      entry && !entry->file.empty() ? std::filesystem::absolute(entry->file, ignored).string() : device;
  const DriveTree& tree = context.app.drive_listing.tree;
  if (const auto item = tree.FindDrive(device); item && tree.Item(*item).info) {
    const DriveInfo& info = *tree.Item(*item).info;
    report.source_model = info.model;
    report.source_serial = !info.disk_serial_number.empty() ? info.disk_serial_number : info.serial_number;
    report.source_bytes = info.total_bytes;
  }
  if (report.source_bytes == 0) {
    if (const std::unique_ptr<Source> source = context.app.devices.Open(device, nullptr))
      report.source_bytes = source->SizeBytes();
  }
  return report;
}

bool FinishReport(RecoveryReport& report, const std::string& path, std::string outcome) {
  report.end_time = ReportTimeNow();
  report.outcome = std::move(outcome);
  std::string why;
  if (WriteDfxml(report, path, &why)) return true;
  std::cerr << why << '\n';
  return false;
}

}  // namespace pellora::cli
