// Writing exFAT files and folders a search found.
#include "save/exfat_file_writer.hpp"

#include "exfat/file_content.hpp"
#include "save/destination_naming.hpp"
#include "save/saved_file.hpp"
#include "state/exfat_results.hpp"

namespace pellora {

std::optional<std::filesystem::path> WriteExfatFile(SaveRun& run, const ExfatVolume& volume, const ExfatEntry& file,
                                                    const std::filesystem::path& path) {
  // Counted before anything else, so a file that is stopped or cannot be created still counts as
  // done.
  ++run.state.counters.files_done;
  const std::uint64_t size = file.set.data_length;
  run.ShowFile(file.set.name, path, size);
  std::optional<std::filesystem::path> written;
  run.app.reporter.Guarded("Save recoverd file...", "S", "8E", [&] {
    if (run.Stopped()) return;
    SavedFile out(run);
    if (!out.Create(path)) return;
    // The volume is read with the run's stop, not the one it was found with.
    ExfatVolume reading = volume;
    reading.cancel = run.stop.Token();
    // The end stays kReadFailed unless CopyExfatFile returns, so an interrupted copy is never
    // closed as complete.
    CopyEnd end = CopyEnd::kReadFailed;
    run.app.reporter.Guarded("Saving data...", "S", "8G", [&] { end = CopyExfatFile(reading, file, out.Sink()); });
    // Close is told only whether the copy was complete, together with the size the file should
    // have.
    out.Close(end == CopyEnd::kComplete, size);
    run.dates.File(out.Path(), ExfatModified(file));
    written = out.Path();
  });
  return written;
}

void SaveExfatFolder(SaveRun& run, const ExfatFoundPartition& partition, const ExfatFoundFolder& folder,
                     const std::filesystem::path& destination) {
  run.app.reporter.Guarded("Save Fat Directory...", "S", "8H", [&] {
    for (const ExfatEntry& file : folder.files) {
      if (run.Stopped()) return;
      run.ShowCounters();
      // The short name is empty, so when the path is too long a name is built from the long name.
      WriteExfatFile(run, partition.fs.volume, file, FileDestination(destination, file.set.name, ""));
    }
  });
}

}  // namespace pellora
