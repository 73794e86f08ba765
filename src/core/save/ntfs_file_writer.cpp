/*
 * Writes one NTFS file. Its content is read through run.ntfs.file_data under its own guarded step;
 * the file is then shown and created, filled from the resident value or by copying its runs,
 * closed with whether it was complete, and dated with its last write.
 */
#include "save/ntfs_file_writer.hpp"

#include "save/saved_file.hpp"

namespace pellora {

std::optional<std::filesystem::path> WriteNtfsFile(SaveRun& run, const FileSystemParams& partition,
                                                   const NtfsFileRequest& request) {
  // Counted before anything else, so a stopped or failed file still counts as done.
  ++run.state.counters.files_done;
  std::optional<std::filesystem::path> written;
  ErrorReporter& reporter = run.app.reporter;
  reporter.Guarded("Save ntfs file...", "S", "8B", [&] {
    NtfsSavedContent data;
    reporter.Guarded("Get data runs...", "S", "8C", [&] {
      // With file_data unset, data stays kNone and the file is written empty.
      if (run.ntfs.file_data) data = run.ntfs.file_data(partition, request.record_sector);
    });
    const bool resident = data.kind == NtfsSavedContent::Kind::kResident;
    const std::uint64_t size = resident                                     ? data.value.size()
                               : data.kind == NtfsSavedContent::Kind::kNone ? 0
                                                                            : data.size;
    run.ShowFile(request.name, request.path, size);
    // A stop here comes before creation, so there is no file and no path.
    if (run.Stopped()) return;
    SavedFile file(run);
    if (!file.Create(request.path)) return;
    bool complete = true;  // nothing to write: the empty file is the whole of it
    if (resident) {
      reporter.Guarded("Save file ntfs quick...", "S", "8A", [&] {
        file.Write(data.value);
        complete = file.Written() == data.value.size();
      });
    } else if (data.kind == NtfsSavedContent::Kind::kNonResident) {
      reporter.Guarded("Saving data...", "S", "8G", [&] {
        const CopyEnd end =
            data.copy ? data.copy(file.Sink())
                      : CopyClusterRuns(run.VolumeOf(partition), data.runs, data.size, file.Sink(), file.Direct());
        complete = end == CopyEnd::kComplete;
      });
    }
    file.Close(complete, size);
    run.dates.File(file.Path(), FileTimeMoment(data.written));
    // Set also when the copy ended early; Close has already been told the file was incomplete.
    written = file.Path();
  });
  return written;
}

}  // namespace pellora
