// Loading a recovery log in a mode's window: read step by step, checked with the person between steps.
#include "recoverylog/log_loader.hpp"

#include <cstring>

#include "common/text.hpp"
#include "recoverylog/log_file_bytes.hpp"
#include "recoverylog/log_messages.hpp"
#include "recoverylog/log_reader.hpp"

namespace pellora {

namespace {

// For "a|b|c" this gives "c"; text with no bar is returned whole.
std::string_view AfterLastBar(std::string_view text) {
  const std::size_t bar = text.rfind('|');
  return bar == std::string_view::npos ? text : text.substr(bar + 1);
}

// For "a|b|c" this gives "a|b"; text with no bar gives an empty view.
std::string_view BeforeLastBar(std::string_view text) {
  const std::size_t bar = text.rfind('|');
  return bar == std::string_view::npos ? std::string_view() : text.substr(0, bar);
}

// The last two characters, or the whole text when it is shorter; used for the drive letters in the
// question.
std::string LastTwo(std::string_view text) { return std::string(text.substr(text.size() < 2 ? 0 : text.size() - 2)); }

// The device a logged volume is found on now; nothing when it is gone or the person declined.
std::optional<std::string> FindVolume(const std::string& path, std::uint64_t size, const PresentDrives& present, Ui& ui,
                                      std::string& declined) {
  // An exact path-and-size match is taken without asking.
  const std::string key = path + "|" + std::to_string(size);
  for (const PresentVolume& volume : present.volumes)
    if (volume.key == key) return volume.device_path;
  for (const PresentVolume& volume : present.volumes) {
    // Otherwise the first volume whose part after the last bar equals the logged size is offered,
    // and the person must confirm the move.
    if (AfterLastBar(volume.key) != AfterLastBar(key)) continue;
    const std::string question = "Original Media connection order on Drive letter '" + LastTwo(path) +
                                 "' has been replaced with media of drive letter '" + LastTwo(volume.device_path) +
                                 "' since you saved the selected recovery Log.\n\nDo you want to continue?";
    if (!ui.AskYesNo(question, false)) {
      // The declined question is kept so the caller can tell the person's No from a missing drive.
      declined = question;
      return std::nullopt;
    }
    return volume.device_path;
  }
  ui.ShowMessage(kLogMediaMoved);
  return std::nullopt;
}

// The disk a logged disk identity is found as now.
std::optional<PresentDisk> FindDisk(const std::string& identity, const PresentDrives& present, Ui& ui,
                                    std::string& declined) {
  // Identities are compared trimmed, so surrounding blanks in the log or the present list do not
  // matter.
  const std::string_view stored = Trim(identity);
  for (const PresentDisk& disk : present.disks)
    if (Trim(disk.identity) == stored) return disk;
  for (const PresentDisk& disk : present.disks) {
    // A disk that differs only after the last bar counts as the same disk moved; the question
    // takes the old number from that part.
    if (BeforeLastBar(Trim(disk.identity)) != BeforeLastBar(stored)) continue;
    const std::string question = "Original Media connection order on Disk number '" +
                                 std::string(AfterLastBar(stored)) + "' has been replaced with media of disk number '" +
                                 std::to_string(disk.number) +
                                 "' since you saved the selected recovery Log.\n\nDo you want to continue?";
    if (!ui.AskYesNo(question, false)) {
      declined = question;
      return std::nullopt;
    }
    return disk;
  }
  ui.ShowMessage(kLogMediaMoved);
  return std::nullopt;
}

// The checks with the person lie between the reader's steps: the mode once the opening is read,
// the drive once its name is, and only then is the body read.
LogLoad ReadLog(RecoveryLogReader& reader, SearchMode window_mode, const PresentDrivesSource& present, Ui& ui) {
  LogLoad load;
  const std::optional<LogOpening> opening = reader.Opening();
  if (!opening) {
    ui.ShowMessage(kLogWrongMagic);
    return load;
  }
  // Only modes 1 and 2 are loadable; the Scan Card mode gets its own message and any other value
  // the media-moved message.
  if (opening->mode != 1 && opening->mode != 2) {
    ui.ShowMessage(opening->mode == kScanCardLogMode ? kLogOfScanCard : kLogMediaMoved);
    return load;
  }
  load.log_mode = static_cast<SearchMode>(opening->mode);
  // A log of the other mode is not read further: a Yes ends in kSwitchMode, a No records the
  // question, and in both cases no log is returned.
  if (load.log_mode != window_mode) {
    const std::string_view question =
        load.log_mode == SearchMode::kDeep ? kSwitchToDeepQuestion : kSwitchToBasicQuestion;
    if (ui.AskYesNo(question, false))
      load.end = LogLoadEnd::kSwitchMode;
    else
      load.declined = question;
    return load;
  }

  LoadedLog log;
  log.mode = load.log_mode;
  log.drive_kind = opening->drive_kind;
  log.description = opening->description;
  std::optional<FoundLogDrive> found =
      FindLogDrive(reader.DriveName(), log.drive_kind, window_mode, present, ui, load.declined);
  // A missing or declined drive returns with end still kRefused; the message or question was
  // handled by the search.
  if (!found) return load;
  log.device_path = found->device_path;
  const std::optional<PresentDisk>& disk = found->disk;

  // The body is read only after the drive is confirmed, reporting progress as read of total.
  reader.Body(log.mode, log, [&ui](std::int64_t read, std::int64_t of) { ui.ShowProgress(read, of); });
  // The disk may have another number now: reads go to where it is.
  if (disk) log.partition_params.DiskNumber = static_cast<std::uint16_t>(disk->number);
  // Only a load that reaches this point carries a log.
  load.end = LogLoadEnd::kLoaded;
  load.log = std::move(log);
  return load;
}

}  // namespace

std::optional<FoundLogDrive> FindLogDrive(const LogDriveName& drive, std::string_view drive_kind,
                                          SearchMode window_mode, const PresentDrivesSource& present, Ui& ui,
                                          std::string& declined) {
  FoundLogDrive found;
  // A logged volume keeps its logged path unless it is a logical drive, or a recognised one in a
  // Deep window; only those are looked up among the present volumes.
  if (drive.volume) {
    found.device_path = drive.volume_path;
    if (drive_kind == kLogicalDriveKind || (window_mode == SearchMode::kDeep && drive_kind == kRecognisedDriveKind)) {
      const std::optional<std::string> path =
          FindVolume(drive.volume_path, drive.volume_size, present(true), ui, declined);
      if (!path) return std::nullopt;
      found.device_path = *path;
    }
  } else {
    // The present list is asked for with volumes false, so the logical drives need not be listed
    // for a disk log.
    found.disk = FindDisk(drive.disk_identity, present(false), ui, declined);
    if (!found.disk) return std::nullopt;
    found.device_path = found.disk->device_path;
  }
  return found;
}

LogLoad ReadRecoveryLog(std::span<const std::byte> bytes, SearchMode window_mode, const PresentDrivesSource& present,
                        Ui& ui) {
  RecoveryLogReader reader(bytes);
  // Only LogFormatError is turned into kCorrupt, with its text placed before the corrupted-log
  // message; other exceptions pass to the caller.
  try {
    return ReadLog(reader, window_mode, present, ui);
  } catch (const LogFormatError& error) {
    ui.ShowMessage(std::string(error.what()) + std::string(kLogCorrupted));
    LogLoad corrupt;
    corrupt.end = LogLoadEnd::kCorrupt;
    return corrupt;
  }
}

LogLoad ReadRecoveryLogFile(const std::filesystem::path& path, SearchMode window_mode,
                            const PresentDrivesSource& present, Ui& ui) {
  const LogFileBytes file(path);
  // No message is shown for a file that cannot be opened; the caller reports it.
  if (!file.Opened()) {
    LogLoad unopened;
    unopened.end = LogLoadEnd::kCannotOpen;
    return unopened;
  }
  return ReadRecoveryLog(file.Bytes(), window_mode, present, ui);
}

LogHeaderMode ReadLogFileMode(const std::filesystem::path& path) {
  // Mapped, not read: only the few values at its start are wanted, not a copy of the whole log.
  const LogFileBytes file(path, 0);
  LogHeaderMode header;
  header.opened = file.Opened();
  header.error = file.Error();
  if (!header.opened) return header;
  RecoveryLogReader reader(file.Bytes());
  try {
    const std::optional<LogOpening> opening = reader.Opening();
    // A mode other than 1 or 2 leaves mode empty, and a format error, which is ignored below,
    // leaves the header as far as it was filled.
    if (opening && (opening->mode == 1 || opening->mode == 2)) header.mode = static_cast<SearchMode>(opening->mode);
    header.scan_card = opening && opening->mode == kScanCardLogMode;
  } catch (const LogFormatError&) {
  }
  return header;
}

std::string LogCannotBeOpenedText(const std::string& path, int error) {
  // error is an errno value, turned into text by strerror.
  return "The log \"" + path + "\" cannot be opened: " + std::strerror(error);
}

}  // namespace pellora
