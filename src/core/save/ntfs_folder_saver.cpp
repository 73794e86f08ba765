/*
 * Saves and counts the files of one NTFS folder, using the rows that the run's folder_files
 * callback lists for the folder's record number. Saving and counting apply the same PassedOver
 * filter. Saving also drops flagged rows whose destination already exists, so the count can be
 * higher than the number of files written. Each remaining row goes to WriteNtfsFile with its
 * record sector, inside the reporter's Guarded scopes.
 */
#include "save/ntfs_folder_saver.hpp"

#include <charconv>

#include "save/destination_naming.hpp"
#include "save/ntfs_file_writer.hpp"

namespace pellora {

namespace {

// With no folder_files callback set, the folder has no rows, so nothing is saved or counted.
std::vector<NtfsFolderFile> FolderFiles(SaveRun& run, const FileSystemParams& partition, std::uint64_t self) {
  return run.ntfs.folder_files ? run.ntfs.folder_files(partition, self) : std::vector<NtfsFolderFile>{};
}

// A row is passed over only when it is flagged, is not the first row, and has an empty or "0"
// size; a flagged row with size_text "12" is still saved.
bool PassedOver(const NtfsFolderFile& file) {
  return !file.first_row && file.flagged && (file.size_text.empty() || file.size_text == "0");
}

}  // namespace

void SaveNtfsFolder(SaveRun& run, const FileSystemParams& partition, std::uint64_t self,
                    const std::filesystem::path& folder) {
  ErrorReporter& reporter = run.app.reporter;
  reporter.Guarded("Save ntfs directory...", "S", "8J", [&] {
    const std::vector<NtfsFolderFile> files = FolderFiles(run, partition, self);
    reporter.Guarded("Recover ntfs files...", "S", "8K", [&] {
      for (const NtfsFolderFile& file : files) {
        // A stop is tested between files, so the loop ends before the next file is handed to the
        // writer.
        if (run.Stopped()) return;
        if (PassedOver(file)) continue;
        const std::filesystem::path path = FileDestination(folder, file.name, "");
        std::error_code error;
        // symlink_status does not follow links, so a dangling link at the destination also counts
        // as existing; with the error_code overload, a status that cannot be read counts as not
        // existing instead of throwing.
        if (file.flagged && std::filesystem::exists(std::filesystem::symlink_status(path, error))) {
          ++run.state.counters.invalid_entries;
          run.ShowCounters();
          continue;
        }
        run.ShowCounters();
        WriteNtfsFile(run, partition, {.path = path, .name = file.name, .record_sector = file.record_sector});
      }
    });
  });
}

std::uint64_t CountNtfsFolderFiles(SaveRun& run, const FileSystemParams& partition, std::uint64_t self) {
  std::uint64_t count = 0;
  run.app.reporter.Guarded("Calculating ntfs files...", "S", "8A5", [&] {
    for (const NtfsFolderFile& file : FolderFiles(run, partition, self)) {
      if (PassedOver(file)) continue;
      ++count;
      std::uint64_t size = 0;
      // A size_text that does not start with a decimal number adds nothing to bytes_selected, but
      // the row is still counted; from_chars stops at the first non-digit, so "12abc" adds 12.
      if (std::from_chars(file.size_text.data(), file.size_text.data() + file.size_text.size(), size).ec == std::errc{})
        run.state.counters.bytes_selected += size;
    }
  });
  return count;
}

}  // namespace pellora
