/*
 * Writes and reads the log of a whole Scan Card and rebuilds a scan result from it.
 * WriteScanCardLog writes an opening with the Scan Card mode and the drive's name. Each part's
 * search follows as a complete search log, then a table of roads, places and byte spans, the
 * carved files and the stop flag, and last the table's offset. ReadScanLog checks the opening,
 * finds the drive among those present, follows the last eight bytes to the table, and reads each
 * part's span as a search log of its own. ScanResultOfLog turns those logs back into volumes and
 * named files, and writes each carved file again from the card, keeping it only when its hash
 * matches.
 */
#include "app/scan_card_log.hpp"

#include <set>
#include <utility>

#include "carving/rebuilt_file.hpp"
#include "common/content_hash.hpp"
#include "common/value_stream.hpp"
#include "found/log_sections.hpp"
#include "recoverylog/log_file_bytes.hpp"
#include "recoverylog/log_messages.hpp"
#include "recoverylog/log_reader.hpp"
#include "recoverylog/log_session.hpp"
#include "recoverylog/log_writer.hpp"

namespace pellora {

namespace {

// The layout of the table after the searches' logs; a later one adds its values behind these.
constexpr std::uint32_t kScanLogLayout = 1;

// A Basic part is written and read as a Basic Search log and a Deep part as a Deep Search log;
// ReadSearchLog checks the part's own opening against this mode.
SearchMode ModeOfRoad(ScanRoad road) { return road == ScanRoad::kBasic ? SearchMode::kBasic : SearchMode::kDeep; }

// The layout is: kind, file size, count of bad ranges, each range's begin and end, then the detail
// text. ReadVerdict reads in the same order, so the two must change together.
void WriteVerdict(LogValueWriter& out, const Verdict& verdict) {
  out.U32(static_cast<std::uint32_t>(verdict.kind));
  out.U64(verdict.file_bytes);
  out.U64(verdict.bad.size());
  for (const ByteRange& range : verdict.bad) {
    out.U64(range.begin);
    out.U64(range.end);
  }
  out.Text(verdict.detail);
}

Verdict ReadVerdict(LogValueReader& in) {
  Verdict verdict;
  const std::uint32_t kind = in.U32();
  // Kinds are accepted only up to kDamaged; a larger number from the file is refused before it
  // could be cast into an enum value with no name.
  if (kind > static_cast<std::uint32_t>(VerdictKind::kDamaged))
    throw LogFormatError("A verdict of the log is none.\n\n");
  verdict.kind = static_cast<VerdictKind>(kind);
  verdict.file_bytes = in.U64();
  // Each range is read before the next is asked for: a count past the file's end ends in the error.
  for (std::uint64_t n = in.U64(); n > 0; --n) {
    const std::uint64_t begin = in.U64();
    verdict.bad.push_back({begin, in.U64()});
  }
  verdict.detail = in.Text();
  return verdict;
}

// Only the file's name is written, not its folder: the reader places it under the work folder of
// the request it rebuilds for. The field order here is the order ReadCarved reads.
void WriteCarved(LogValueWriter& out, const ScanCarvedFile& file) {
  const CarvedFileRecord& record = file.record;
  out.Text(record.type_name);
  out.Text(record.path.filename().string());
  out.U32(static_cast<std::uint32_t>(file.kind));
  out.U64(record.medium_offset);
  out.U64(record.bytes);
  out.Text(record.sha256);
  out.U64(record.pieces);
  out.U64(record.runs.size());
  for (const MediumRun& run : record.runs) {
    out.U64(run.offset);
    out.U64(run.length);
  }
  WriteVerdict(out, record.verdict);
}

LoggedCarvedFile ReadCarved(LogValueReader& in) {
  LoggedCarvedFile file;
  CarvedFileRecord& record = file.record;
  record.type_name = in.Text();
  // Only a name: a log never places a file outside the folder it is written into.
  record.path = std::filesystem::path(in.Text()).filename();
  // Any of these names, joined to the work folder, would name that folder itself or its parent
  // instead of a file in it.
  if (record.path.empty() || record.path == "." || record.path == "..")
    throw LogFormatError("A file of the log has no name.\n\n");
  const std::uint32_t kind = in.U32();
  // Kinds are accepted only up to kOther; any larger number is refused before the cast.
  if (kind > static_cast<std::uint32_t>(ScanKind::kOther)) throw LogFormatError("A file of the log is of no kind.\n\n");
  file.kind = static_cast<ScanKind>(kind);
  record.medium_offset = in.U64();
  record.bytes = in.U64();
  record.sha256 = in.Text();
  record.pieces = in.U64();
  for (std::uint64_t n = in.U64(); n > 0; --n) {
    const std::uint64_t offset = in.U64();
    record.runs.push_back({offset, in.U64()});
  }
  record.verdict = ReadVerdict(in);
  return file;
}

// The disk (or volume) the scan read, named as a search's log names it.
void WriteDriveName(LogValueWriter& out, const ScannedDrive& drive, std::uint64_t total_sectors) {
  // A logical volume is named by its path and its size in sectors, a disk by its identity and
  // number. The reader hands this name to FindLogDrive to match it against the drives present.
  if (drive.kind == kLogicalDriveKind) {
    out.Text(kVolumeIdentity);
    out.Text(drive.volume_path);
    out.U64(total_sectors);
  } else {
    out.Text(kDiskIdentity);
    out.Text(drive.disk_identity);
    out.U16(drive.disk_number);
  }
}

// The logs of the searches lie one after another, each read as a log of its own (whose last
// sections run to its end); the table after them says where each lies, and the file's last eight
// bytes where the table begins.
LoadedLog ReadSearchLog(std::span<const std::byte> bytes, SearchMode mode) {
  RecoveryLogReader reader(bytes);
  const std::optional<LogOpening> opening = reader.Opening();
  // The part's own opening must carry the mode that its road in the table gives. An unreadable
  // opening, or a Basic log standing where a Deep one is listed, counts as corruption.
  if (!opening || opening->mode != static_cast<std::uint32_t>(mode))
    throw LogFormatError("A search the log holds is not as the log says.\n\n");
  (void)reader.DriveName();
  LoadedLog log;
  log.mode = mode;
  log.drive_kind = opening->drive_kind;
  log.description = opening->description;
  reader.Body(mode, log);
  return log;
}

// A wrong magic or a mode other than Scan Card's is not corruption: the person is told, and the
// log returns with its default end, kRefused. Damage found later throws LogFormatError, which
// ReadScanCardLogBytes turns into kCorrupt.
ScanCardLog ReadScanLog(std::span<const std::byte> bytes, const PresentDrivesSource& present, Ui& ui) {
  ScanCardLog loaded;
  RecoveryLogReader opening_reader(bytes);
  const std::optional<LogOpening> opening = opening_reader.Opening();
  if (!opening) {
    ui.ShowMessage(kLogWrongMagic);
    return loaded;
  }
  if (opening->mode != kScanCardLogMode) {
    ui.ShowMessage(kLogNotOfScanCard);
    return loaded;
  }
  const std::optional<FoundLogDrive> drive =
      FindLogDrive(opening_reader.DriveName(), opening->drive_kind, SearchMode::kBasic, present, ui, loaded.declined);
  // When no drive is found, the load ends here with declined as FindLogDrive left it.
  if (!drive) return loaded;
  loaded.device_path = drive->device_path;
  // The search logs begin where the opening reader stopped. For example, in a 1000-byte file with
  // 900 bytes left unread, the first part may begin at byte 100.
  const std::size_t searches_begin = bytes.size() - opening_reader.Remaining();

  // There must be room for the eight-byte table offset after the opening.
  if (bytes.size() < searches_begin + 8) throw LogFormatError("The log ends before a value it should hold.\n\n");
  const std::uint64_t table_at = LogValueReader(bytes.last(8)).U64();
  // The table must begin after the opening and end before the final eight bytes, so the subspan
  // below stays inside the file.
  if (table_at < searches_begin || table_at > bytes.size() - 8)
    throw LogFormatError("The log's table lies outside it.\n\n");
  LogValueReader in(bytes.subspan(table_at, bytes.size() - 8 - table_at));
  // Any layout other than this one is refused rather than misread.
  if (in.U32() != kScanLogLayout) throw LogFormatError("The log is of a later Scan Card.\n\n");
  for (std::uint32_t n = in.U32(); n > 0; --n) {
    LoggedScanPart part;
    const std::uint32_t road = in.U32();
    if (road > static_cast<std::uint32_t>(ScanRoad::kDeep)) throw LogFormatError("A search of the log is none.\n\n");
    part.road = static_cast<ScanRoad>(road);
    part.place.file_system = in.Text();
    part.place.start = in.U64();
    part.place.end = in.U64();
    const std::uint64_t begin = in.U64();
    const std::uint64_t end = in.U64();
    // Each part's span must lie between the opening and the table, with its begin not past its
    // end, before it is cut out of the file.
    if (begin < searches_begin || begin > end || end > table_at)
      throw LogFormatError("A search of the log lies outside it.\n\n");
    part.log = ReadSearchLog(bytes.subspan(begin, end - begin), ModeOfRoad(part.road));
    part.log.device_path = loaded.device_path;
    // The disk may have another number now: reads go to where it is.
    if (drive->disk) part.log.partition_params.DiskNumber = static_cast<std::uint16_t>(drive->disk->number);
    loaded.parts.push_back(std::move(part));
  }
  // The carved records follow the parts in the table, then the stop flag; any values after the
  // flag, up to the offset, are left unread.
  for (std::uint64_t n = in.U64(); n > 0; --n) loaded.carved.push_back(ReadCarved(in));
  loaded.stopped = in.U32() != 0;
  // Only a table read to its end marks the load kLoaded; every earlier return keeps kRefused.
  loaded.end = LogLoadEnd::kLoaded;
  return loaded;
}

// Writes a file found by content again from the card into path; true when its bytes are those the
// scan wrote.
bool RemadeFile(Source& medium, const CarvedFileRecord& record, const std::filesystem::path& path) {
  // A record without runs is taken as one contiguous run. For example, offset 4096 and 2 MiB read
  // those 2 MiB straight from byte 4096 of the card.
  const std::vector<MediumRun> one{{record.medium_offset, record.bytes}};
  const std::span<const MediumRun> runs = record.runs.empty() ? std::span<const MediumRun>(one) : record.runs;
  ContentHash hash;
  const RebuiltWriteResult written = WriteRebuiltFile(medium, runs, path, &hash);
  // The file is kept only when the write finished, no sector was unreadable and the SHA-256 equals
  // the logged one. Anything else deletes the written file, so no differing bytes remain under the
  // scan's name.
  if (written.end == RebuiltWrite::kWritten && written.unreadable == 0 && hash.Sha256() == record.sha256) return true;
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
  return false;
}

}  // namespace

// Each part is flushed before and after it is written, so that file.Size() gives the exact byte
// span of that part's search log for the table.
void WriteScanCardLog(const std::filesystem::path& path, const ScanCardResult& result, const ScannedDrive& drive,
                      std::uint64_t total_sectors, std::optional<ShownScanPart> shown) {
  WriteLogFile(path, [&](LogValueWriter& out, const OutputFile& file) {
    out.Text(drive.kind);
    out.Text(kLogMagic);
    out.Text(drive.description);
    out.U32(kScanCardLogMode);
    WriteDriveName(out, drive, total_sectors);
    // places[n] holds the begin and end of part n's log, in the order of result.parts, which the
    // table loop below indexes by.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> places;
    for (const ScanCardPart& part : result.parts) {
      out.Flush();
      const std::uint64_t begin = file.Size();
      // A part whose volumes were moved out to a window is written from shown. With neither, the
      // throw stops the write, so no log is left under path.
      if (!part.volumes && !shown) throw LogWriteError("A search of the scan is no longer held.");
      WriteLogValues(out, {.mode = ModeOfRoad(part.road),
                           .drive = drive,
                           .physical_scan = false,
                           .results = part.volumes ? part.results : shown->results,
                           .volumes = part.volumes ? *part.volumes : shown->volumes});
      out.Flush();
      places.emplace_back(begin, file.Size());
    }
    out.Flush();
    const std::uint64_t table_at = file.Size();
    out.U32(kScanLogLayout);
    out.U32(static_cast<std::uint32_t>(result.parts.size()));
    for (std::size_t n = 0; n < result.parts.size(); ++n) {
      const ScanCardPart& part = result.parts[n];
      out.U32(static_cast<std::uint32_t>(part.road));
      out.Text(part.place.file_system);
      out.U64(part.place.start);
      out.U64(part.place.end);
      out.U64(places[n].first);
      out.U64(places[n].second);
    }
    out.U64(result.carved.size());
    for (const ScanCarvedFile& file_found : result.carved) WriteCarved(out, file_found);
    out.U32(result.stopped ? 1 : 0);
    // The table's offset goes last, as the final eight bytes, where ReadScanLog looks first.
    out.U64(table_at);
  });
}

// Returns false without writing for an invalid item, an item without drive info, or a path that
// LogPlaceAllowed rejects.
bool SaveScanCardLog(Program& app, int drive_item, const std::filesystem::path& path, const ScanCardResult& result) {
  const DriveTree& tree = app.drive_listing.tree;
  if (!tree.Valid(drive_item) || !tree.Item(drive_item).info) return false;
  const DriveInfo& info = *tree.Item(drive_item).info;
  if (!LogPlaceAllowed(app, info.device_path, path)) return false;
  // The log names the drive as the drive tree does with the item selected.
  DriveListing listing;
  listing.tree = tree;
  listing.tree.selected = drive_item;
  try {
    std::optional<ShownScanPart> shown;
    // The results and volumes the program holds are offered as shown, for a part whose own volumes
    // are gone.
    if (app.volumes) shown.emplace(ShownScanPart{app.results, *app.volumes});
    WriteScanCardLog(path, result, ScannedDriveOf(listing), info.total_sectors, shown);
  } catch (const LogWriteError& error) {
    app.ui.ShowMessage(error.what());
    return false;
  }
  app.ui.ShowMessage(kLogSaved);
  return true;
}

// Any LogFormatError raised while reading becomes kCorrupt, with its text followed by the general
// corruption message. Earlier refusals return as ReadScanLog left them.
ScanCardLog ReadScanCardLogBytes(std::span<const std::byte> bytes, const PresentDrivesSource& present, Ui& ui) {
  try {
    return ReadScanLog(bytes, present, ui);
  } catch (const LogFormatError& error) {
    ui.ShowMessage(std::string(error.what()) + std::string(kLogCorrupted));
    ScanCardLog corrupt;
    corrupt.end = LogLoadEnd::kCorrupt;
    return corrupt;
  }
}

// A file that cannot be opened gives kCannotOpen, with no message here.
ScanCardLog ReadScanCardLog(const std::filesystem::path& path, const PresentDrivesSource& present, Ui& ui) {
  const LogFileBytes file(path);
  if (!file.Opened()) {
    ScanCardLog unopened;
    unopened.end = LogLoadEnd::kCannotOpen;
    return unopened;
  }
  return ReadScanCardLogBytes(file.Bytes(), present, ui);
}

// A logged part whose volumes cannot be made again is dropped. The part index in each named file
// therefore counts only the parts kept.
ScanCardFromLog ScanResultOfLog(ScanCardLog&& log, const ScanCardRequest& request, const ScanCardServices& services,
                                std::stop_token stop) {
  ScanCardFromLog made;
  ScanCardResult& result = made.result;
  const VolumeReading reading{services.sectors, &services.reporter, stop};
  std::vector<MediumRun> claimed;
  for (LoggedScanPart& logged : log.parts) {
    LoadedLog& part_log = logged.log;
    std::unique_ptr<FoundVolumes> volumes = LoggedVolumes({.device_path = part_log.device_path,
                                                           .partition = part_log.partition_params,
                                                           .working = part_log.working_params,
                                                           .mode = part_log.mode},
                                                          part_log, reading);
    if (!volumes) continue;
    volumes->Bind(part_log.results);
    // The index is taken before the part is pushed, so it is the part's place in result.parts, and
    // each named file points at its own part.
    const std::size_t index = result.parts.size();
    for (ScanNamedFile& file : ListFoundFiles(*volumes, part_log.results, reading, request.kinds, index, claimed)) {
      result.counts.Add(file.kind, file.row.size);
      result.named.push_back(std::move(file));
    }
    result.parts.push_back({.road = logged.road,
                            .place = logged.place,
                            .file_system = part_log.partition_params.FileSystemName,
                            .results = std::move(part_log.results),
                            .volumes = std::move(volumes)});
  }
  // Runs from every part are gathered first, then sorted and merged into one list.
  result.claimed = JoinedRuns(std::move(claimed));

  // A device that cannot be opened does not stop the loop: each carved file then counts as not
  // remade.
  std::unique_ptr<Source> medium = services.sectors.OpenDevice(log.device_path);
  std::error_code ignored;
  std::filesystem::create_directories(request.work_folder, ignored);
  std::set<std::filesystem::path> used;
  for (LoggedCarvedFile& file : log.carved) {
    // On a stop, the remaining carved files are left out and are not counted in not_remade.
    if (stop.stop_requested()) break;
    // Names are the scan's, so that Recover names the files as it would have; one taken twice (by
    // two types) goes into a folder of its own.
    std::filesystem::path path = request.work_folder / file.record.path;
    // For example, with two files named f0001.jpg, the first goes to work/f0001.jpg and the second
    // to work/1/f0001.jpg; a third would go to work/2/f0001.jpg.
    for (int n = 1; !used.insert(path).second; ++n) path = request.work_folder / std::to_string(n) / file.record.path;
    std::filesystem::create_directories(path.parent_path(), ignored);
    if (!medium || !RemadeFile(*medium, file.record, path)) {
      ++made.not_remade;
      continue;
    }
    // The record now holds the full path it was written to, which SaveCarvedFiles later moves
    // from.
    file.record.path = path;
    result.counts.Add(file.kind, file.record.bytes);
    result.carved.push_back({std::move(file.record), file.kind});
  }
  result.stopped = log.stopped;
  return made;
}

}  // namespace pellora
