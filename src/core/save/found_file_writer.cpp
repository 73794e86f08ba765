/*
 * Writes the files of folders found by the current file system's search. SaveFolderFiles lists a
 * folder's files as FoundVolumes gives them. It skips an only_if_new file whose destination
 * already exists and hands every other file to WriteFoundFile. CountFolderFiles builds the same
 * list to count files and bytes before saving. WriteFoundFile asks FoundVolumes for the file's
 * content and lets guessed photos and videos be placed. It then writes the resident data, or
 * copies through the content's own copy function. Step labels and sites come from
 * volumes->Steps().
 */
#include "save/found_file_writer.hpp"

#include "model/verdict_line.hpp"
#include "rebuild/jpeg_check.hpp"
#include "save/destination_naming.hpp"
#include "save/guessed_photo.hpp"
#include "save/guessed_video.hpp"
#include "save/saved_file.hpp"

namespace pellora {

std::optional<std::filesystem::path> WriteFoundFile(SaveRun& run, const FileListRow& file,
                                                    const std::filesystem::path& path) {
  // Counted even when there are no found volumes and nothing is written.
  ++run.state.counters.files_done;
  const FoundVolumes* volumes = run.Volumes();
  if (volumes == nullptr) return std::nullopt;
  const SaveSteps& steps = volumes->Steps();
  std::optional<std::filesystem::path> written;
  ErrorReporter& reporter = run.app.reporter;
  reporter.Guarded(steps.file.label, "S", steps.file.site, [&] {
    FoundContent content = volumes->Content(run.app.results, file, run.Reading());
    PlaceGuessedPhoto(*volumes, run.app.sectors, file, content, run.Reading().stop);
    // Only the video result is kept; it decides below whether an incomplete file is reported.
    const bool guessed_video = PlaceGuessedVideo(*volumes, run.app.sectors, file, content, run.Reading().stop);
    const std::uint64_t size = content.extents.length;
    run.ShowFile(file.name, path, size);
    // A stopped run shows the file but creates nothing.
    if (run.Stopped()) return;
    if (!content.placed) {
      AddUnsaved(run.state, {UnsavedItem::Kind::kNotWritten, path, "its clusters could not be read",
                             UnsavedItem::Cause::kUnreadable, 0});
      return;
    }
    SavedFile out(run);
    if (!out.Create(path)) return;
    if (NamedAsJpeg(file.name)) out.CheckAsPhoto(content.extents.verdict);
    // A file that is neither resident nor has a copy function is left empty and closed as
    // complete.
    CopyEnd end = CopyEnd::kComplete;  // nothing to write: the empty file is the whole of it
    if (content.extents.rule == PlacementRule::kResident) {
      reporter.Guarded(steps.resident.label, "S", steps.resident.site, [&] {
        out.Write(content.extents.resident);
        // A short write of resident data ends as kStopped rather than complete.
        end = out.Written() == content.extents.resident.size() ? CopyEnd::kComplete : CopyEnd::kStopped;
      });
    } else if (content.copy) {
      // The end stays kReadFailed unless the copy function returns.
      end = CopyEnd::kReadFailed;
      reporter.Guarded("Saving data...", "S", "8G", [&] { end = content.copy(out.Sink(), out.Direct()); });
    }
    out.Close(end, size);
    // A file placed by its content and not proved whole is named, with what its check reached; so is
    // a deleted video whose walk could not place it (saved as guessed).
    if ((content.extents.rule == PlacementRule::kRebuilt || guessed_video) &&
        content.extents.verdict.kind != VerdictKind::kWhole && !out.Path().empty())
      reporter.Record("Saving data...", "S", "8G", out.Path().string() + " " + VerdictLine(content.extents.verdict));
    // The date comes from the found content, so it can differ from the listing's row.
    run.dates.File(out.Path(), content.modified);
    written = out.Path();
  });
  return written;
}

void SaveFolderFiles(SaveRun& run, const FoundRef& folder, const std::filesystem::path& destination) {
  const FoundVolumes* volumes = run.Volumes();
  if (volumes == nullptr) return;
  const SaveSteps& steps = volumes->Steps();
  run.app.reporter.Guarded(steps.folder.label, "S", steps.folder.site, [&] {
    // The same entries the file list shows for the folder.
    std::vector<FileListRow> files;
    InStep(run, steps.listing, [&] { files = volumes->FilesToSave(run.app.results, folder, run.Reading()); });
    InStep(run, steps.files, [&] {
      for (const FileListRow& file : files) {
        if (run.Stopped()) return;
        const std::filesystem::path path = FileDestination(destination, file.name, file.short_name);
        std::error_code error;
        // A file that must be new is skipped when anything already stands at its destination name,
        // a dangling link included; it is counted among invalid entries.
        if (file.only_if_new && std::filesystem::exists(std::filesystem::symlink_status(path, error))) {
          ++run.state.counters.invalid_entries;
          run.ShowCounters();
          continue;
        }
        run.ShowCounters();
        WriteFoundFile(run, file, path);
      }
    });
  });
}

std::uint64_t CountFolderFiles(SaveRun& run, const FoundRef& folder) {
  const FoundVolumes* volumes = run.Volumes();
  if (volumes == nullptr) return 0;
  std::uint64_t count = 0;
  InStep(run, volumes->Steps().count_files, [&] {
    const std::vector<FileListRow> files = volumes->FilesToSave(run.app.results, folder, run.Reading());
    // The same FilesToSave list as SaveFolderFiles uses, so the count matches what the save would
    // go through, apart from the only_if_new files it skips.
    count = files.size();
    // The bytes they take, for the free space of the destination before the first is written.
    for (const FileListRow& file : files) run.state.counters.bytes_selected += file.size;
  });
  return count;
}

}  // namespace pellora
