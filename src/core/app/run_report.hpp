// The report of a run that recovers files, as the CLI and the windows make it: the drive read, the
// files written (by a save or a carving search) and how the run ended. The document itself is
// written by model/recovery_report.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "app/program.hpp"
#include "carving/carving_engine.hpp"
#include "model/recovery_report.hpp"
#include "state/save_state.hpp"

namespace pellora {

// The report of a run about to start that reads the drive of device_path: the drive's path (an
// image's absolute path), identity and size, the program, the start time.
RecoveryReport StartReport(AppState& app, const std::string& device_path, std::string_view version,
                           std::string command_line = {});

// The files a carving search finished, as the report lists them: a carved file in one run of the
// medium from its first byte on, a rebuilt one in the runs it was written from, in order.
std::vector<ReportedFile> ReportedCarvedFiles(std::span<const CarvedFileRecord> carved);

// How a save ended, in the report's words.
std::string SaveOutcomeText(const SaveState& save);

// How a carving search ended: failed is a stop nobody asked for (a failed save, Cancel in the
// media-removed window).
std::string CarvingOutcomeText(bool stopped, bool failed);

// The run has ended: its end time (now) and how.
void EndReport(RecoveryReport& report, std::string outcome);

}  // namespace pellora
