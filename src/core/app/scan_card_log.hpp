// The log of a whole Scan Card (FILE.DMC): every part's search, as a log of that search alone holds
// it, and the files found by content by where they lie on the card, so that a scan is never run
// again to save what it found. It opens as the logs of Basic and Deep Search open, with a mode of
// its own, which their windows refuse.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "app/scan_card.hpp"
#include "recoverylog/drive_identity.hpp"
#include "recoverylog/log_loader.hpp"

namespace pellora {

// Writes the log of a finished scan of drive (total_sectors long) as WriteRecoveryLog writes a
// search's: under its name only once whole; a failure throws LogWriteError.
// A part a window shows has its results and volumes moved into the state: shown gives them.
struct ShownScanPart {
  const RecoveredResults& results;
  const FoundVolumes& volumes;
};
void WriteScanCardLog(const std::filesystem::path& path, const ScanCardResult& result, const ScannedDrive& drive,
                      std::uint64_t total_sectors, std::optional<ShownScanPart> shown = std::nullopt);

// Save Log of Scan Card: the log of the scan of the drive item written at path, refused on the card
// itself; says that it was saved, or why not. True when written. A part whose volumes were moved
// out (the one a window shows) is written from app's results and volumes.
bool SaveScanCardLog(Program& app, int drive_item, const std::filesystem::path& path, const ScanCardResult& result);

// One search of a logged scan.
struct LoggedScanPart {
  ScanRoad road = ScanRoad::kBasic;
  ScanCardPlace place;
  LoadedLog log;
};

// A file found by content, by where its bytes lie on the card.
struct LoggedCarvedFile {
  CarvedFileRecord record;  // path: the name the scan gave it; sha256: of its bytes as they were written
  ScanKind kind = ScanKind::kOther;
};

// A log of Scan Card as read, its drive found among the drives present now.
struct ScanCardLog {
  LogLoadEnd end = LogLoadEnd::kRefused;
  std::string declined;  // the question the person said No to, when that ended the load
  std::string device_path;
  std::vector<LoggedScanPart> parts;
  std::vector<LoggedCarvedFile> carved;
  bool stopped = false;
};

// Reads a log of Scan Card, asking through ui where its drive now has another number (any other
// log, or any bytes at all, end in kRefused or kCorrupt with the message said).
ScanCardLog ReadScanCardLog(const std::filesystem::path& path, const PresentDrivesSource& present, Ui& ui);
ScanCardLog ReadScanCardLogBytes(std::span<const std::byte> bytes, const PresentDrivesSource& present, Ui& ui);

// The scan's result again, from a log read and the request of its drive (for the kinds of files
// and the folder the files found by content are written into again, from the card's bytes where
// the log places them). A file found by content whose bytes now differ from those the scan wrote
// (the card changed, or a rebuild wrote more than the card's bytes) is not listed; not_remade
// counts those.
struct ScanCardFromLog {
  ScanCardResult result;
  std::uint64_t not_remade = 0;
};
ScanCardFromLog ScanResultOfLog(ScanCardLog&& log, const ScanCardRequest& request, const ScanCardServices& services,
                                std::stop_token stop = {});

}  // namespace pellora
