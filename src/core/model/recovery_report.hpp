// The report of a run that recovers files (a save, a carving run): what was read, by what, when,
// and every file written with the runs of the medium it came from and its digests. Written as a
// DFXML document, which forensic tools read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "model/verdict.hpp"

namespace pellora {

// Bytes of a written file that came from the medium: its bytes [file_offset, file_offset + length)
// are the medium's [medium_offset, medium_offset + length).
struct ReportedRun {
  std::uint64_t file_offset = 0;
  std::uint64_t medium_offset = 0;
  std::uint64_t length = 0;
  bool operator==(const ReportedRun&) const = default;
};

// Adds a run to a file's runs, joined to the last one when it continues it on the file and on the
// medium.
void AddReportedRun(std::vector<ReportedRun>& runs, const ReportedRun& run);

struct ReportedFile {
  std::filesystem::path written;  // where it is in the destination
  std::string original_path;      // its path on the medium, when known
  std::uint64_t size = 0;         // bytes written
  std::uint64_t unreadable = 0;   // of those, zeros in place of sectors that could not be read
  bool complete = false;          // every byte of its length was written
  std::string md5;                // of the bytes written
  std::string sha256;
  std::vector<ReportedRun> runs;
  std::optional<VerdictKind> verdict;  // when a check of its content spoke
};

struct RecoveryReport {
  std::string command_line;  // how the run was asked for
  std::string version;       // of the program
  std::string source_path;   // the drive or image read
  std::string source_model;  // the drive's identity, when known
  std::string source_serial;
  std::uint64_t source_bytes = 0;
  std::string start_time;  // ISO 8601, UTC
  std::string end_time;
  std::string outcome;  // how the run ended, e.g. "completed", "stopped", "destination full"
  std::vector<ReportedFile> files;
};

// The present time as a report gives it (ISO 8601, UTC).
std::string ReportTimeNow();

// The report as a DFXML document.
std::string DfxmlText(const RecoveryReport& report);

// Writes the document to `path` under a temporary name first, so that a destination that fails
// or fills up leaves no half document: true when written whole; else nothing is at `path` (what
// was there stays) and *why says what failed.
bool WriteDfxml(const RecoveryReport& report, const std::filesystem::path& path, std::string* why);

}  // namespace pellora
