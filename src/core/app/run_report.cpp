/*
 * Fills the recovery report of a run that reads a drive. StartReport records the program, the
 * command line, the start time and the drive's path, identity and size. ReportedCarvedFiles turns
 * a carving search's finished files into report entries, each with the medium runs it came from.
 * SaveOutcomeText and CarvingOutcomeText give the outcome words, which EndReport stores with the
 * end time.
 */
#include "app/run_report.hpp"

#include <filesystem>
#include <memory>
#include <system_error>

namespace pellora {

RecoveryReport StartReport(AppState& app, const std::string& device_path, std::string_view version,
                           std::string command_line) {
  RecoveryReport report;
  report.command_line = std::move(command_line);
  report.version = std::string(version);
  report.start_time = ReportTimeNow();
  const auto entry = app.devices.Find(device_path);
  std::error_code ignored;
  report.source_path =
      entry && !entry->file.empty() ? std::filesystem::absolute(entry->file, ignored).string() : device_path;
  const DriveTree& tree = app.drive_listing.tree;
  if (const auto item = tree.FindDrive(device_path); item && tree.Item(*item).info) {
    const DriveInfo& info = *tree.Item(*item).info;
    report.source_model = info.model;
    // The disk serial is preferred when it is not empty.
    report.source_serial = !info.disk_serial_number.empty() ? info.disk_serial_number : info.serial_number;
    report.source_bytes = info.total_bytes;
  }
  // A size of 0 means the tree gave none, so the device is opened just to read its size. If it
  // can't be opened, the size stays 0.
  if (report.source_bytes == 0) {
    if (const std::unique_ptr<Source> source = app.devices.Open(device_path, nullptr))
      report.source_bytes = source->SizeBytes();
  }
  return report;
}

std::vector<ReportedFile> ReportedCarvedFiles(std::span<const CarvedFileRecord> carved) {
  std::vector<ReportedFile> files;
  files.reserve(carved.size());
  for (const CarvedFileRecord& record : carved) {
    ReportedFile file;
    file.written = record.path;
    file.size = record.bytes;
    file.complete = true;
    file.md5 = record.md5;
    file.sha256 = record.sha256;
    file.verdict = record.verdict.kind;
    if (record.runs.empty()) {
      AddReportedRun(file.runs, {.file_offset = 0, .medium_offset = record.medium_offset, .length = record.bytes});
    } else {
      // Runs sit end to end in the file: runs of 4096 and 8192 bytes get file offsets 0 and 4096.
      std::uint64_t at = 0;
      for (const MediumRun& run : record.runs) {
        AddReportedRun(file.runs, {.file_offset = at, .medium_offset = run.offset, .length = run.length});
        at += run.length;
      }
    }
    files.push_back(std::move(file));
  }
  return files;
}

std::string SaveOutcomeText(const SaveState& save) {
  switch (save.end) {
    case SaveEnd::kCompleted:
      return EverythingWritten(save) ? "completed" : "completed, not every file whole";
    case SaveEnd::kStopped:
      return "stopped";
    case SaveEnd::kOutOfSpace:
      return "the destination took no more";
    case SaveEnd::kNone:
    // These outcomes, and any value not listed, fall through to "nothing was saved".
    case SaveEnd::kRefused:
    case SaveEnd::kCountStopped:
      break;
  }
  return "nothing was saved";
}

std::string CarvingOutcomeText(bool stopped, bool failed) {
  // A failure takes priority over a stop.
  return failed ? "stopped by a failure" : stopped ? "stopped" : "completed";
}

void EndReport(RecoveryReport& report, std::string outcome) {
  report.end_time = ReportTimeNow();
  report.outcome = std::move(outcome);
}

}  // namespace pellora
