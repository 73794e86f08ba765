/*
 * Writes one FAT file that a search found. It counts and shows the file, gets its cluster list,
 * creates the destination through SavedFile, copies the clusters, closes the file with how the
 * copy ended and sets its recorded date. Each step runs inside reporter.Guarded under its own
 * code.
 */
#include "save/fat_file_writer.hpp"

#include "fat/file_content.hpp"
#include "save/saved_file.hpp"

namespace pellora {

std::optional<std::filesystem::path> WriteFatFile(SaveRun& run, const FatVolume& volume,
                                                  const FatFileRequest& request) {
  ++run.state.counters.files_done;
  run.ShowFile(request.name, request.path, request.size);
  std::optional<std::filesystem::path> written;
  ErrorReporter& reporter = run.app.reporter;
  reporter.Guarded("Save recoverd file...", "S", "8E", [&] {
    std::vector<std::uint32_t> clusters;
    // When the cluster lookup fails, chained is false: the file is listed as unsaved and no file
    // is created.
    const bool chained = reporter.Guarded("Get fat chain...", "S", "8F", [&] {
      clusters = FatFileClusters(volume, request.first_cluster, request.size);
    });
    // A run stopped during the lookup creates no file.
    if (run.Stopped()) return;
    if (!chained) {
      AddUnsaved(run.state, {UnsavedItem::Kind::kNotWritten, request.path, "its clusters could not be read",
                             UnsavedItem::Cause::kUnreadable, 0});
      return;
    }
    SavedFile file(run);
    if (!file.Create(request.path)) return;
    CopyEnd end = CopyEnd::kReadFailed;
    reporter.Guarded("Saving data...", "S", "8G",
                     [&] { end = CopyFatFile(volume, clusters, request.size, file.Sink(), file.Direct()); });
    file.Close(end, request.size);
    run.dates.File(file.Path(), request.modified);
    written = file.Path();
  });
  return written;
}

}  // namespace pellora
