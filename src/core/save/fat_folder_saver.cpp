/*
 * Saves and counts the files of one FAT folder. Both functions list the folder with ListFatFolder.
 * SaveFatFolder hands each row to WriteFatFile; CountFatFolderFiles only counts the rows and adds
 * their sizes.
 */
#include "save/fat_folder_saver.hpp"

#include "fat/folder_listing.hpp"
#include "save/destination_naming.hpp"
#include "save/fat_file_writer.hpp"

namespace pellora {

void SaveFatFolder(SaveRun& run, const FatVolume& volume, std::uint64_t self, const std::filesystem::path& folder) {
  ErrorReporter& reporter = run.app.reporter;
  reporter.Guarded("Save Fat Directory...", "S", "8H", [&] {
    // The same entries the file list shows for the folder.
    std::vector<FileListRow> files;
    reporter.Guarded("Enumerate fat chain directory...", "S", "9C", [&] { files = ListFatFolder(volume, self); });
    reporter.Guarded("Recover fat files ...", "S", "8I", [&] {
      for (const FileListRow& file : files) {
        // Stop is checked before each file, so a stopped run leaves the rest of the folder
        // unwritten.
        if (run.Stopped()) return;
        run.ShowCounters();
        WriteFatFile(run, volume,
                     {.path = FileDestination(folder, file.name, file.short_name),
                      .name = file.name,
                      .size = file.size,
                      .first_cluster = static_cast<std::uint32_t>(file.self),
                      .modified = file.modified});
      }
    });
  });
}

std::uint64_t CountFatFolderFiles(SaveRun& run, const FatVolume& volume, std::uint64_t self) {
  std::uint64_t count = 0;
  run.app.reporter.Guarded("Calculating fat files...", "S", "8A3", [&] {
    const std::vector<FileListRow> files = ListFatFolder(volume, self);
    count = files.size();
    // bytes_selected adds up across folders; it is not reset here.
    for (const FileListRow& file : files) run.state.counters.bytes_selected += file.size;
  });
  return count;
}

}  // namespace pellora
