/*
 * Opens a file of the file list for viewing. PreviewFileName numbers a temporary name, and
 * OpenRecoveredFile writes a copy there with the save engine's WriteFoundFile, then opens it with
 * the desktop's program.
 */
#include "search/recovered_file_preview.hpp"

#include "common/text.hpp"
#include "model/file_type_description.hpp"
#include "save/found_file_writer.hpp"
#include "storage/size_text.hpp"

namespace pellora {

std::string PreviewFileName(std::uint64_t number, std::string_view file_name) {
  // Example: number 3 and "report.txt" give "ZYDC3.txt"; "notes" gives "ZYDC3".
  std::string name = "ZYDC" + std::to_string(number);
  const std::string_view extension = ExtensionOf(file_name);
  if (!extension.empty()) name.append(".").append(Trim(extension.substr(1)));
  return name;
}

std::optional<std::filesystem::path> OpenRecoveredFile(AppState& app, const FileListRow& line, std::stop_token stop) {
  // Only lines whose type is a file type are opened.
  if (!IsFileTypeText(line.type)) return std::nullopt;
  std::optional<std::filesystem::path> opened;
  app.reporter.Guarded("Trying to open selected recovered file...", "OF", "6A", [&] {
    // The counter is atomic and rises for every attempt, even one whose copy fails.
    const std::uint64_t number = ++app.preview_count;
    app.ui.ShowText(UiText::kStatus, "Opening File : " + SizeText(line.size) + " - " + line.name);
    const std::filesystem::path target = app.temp_folder / PreviewFileName(number, line.name);
    std::error_code ignored;
    // A leftover copy with the same name is removed first; errors are ignored.
    std::filesystem::remove(target, ignored);
    // Written by the save engine's own file writer, without the saving window, from the volume the
    // line was listed from.
    SaveState state;
    state.destination_base = app.temp_folder;
    SaveRun run(app, state, false, std::move(stop));
    const std::optional<std::filesystem::path> written = WriteFoundFile(run, line, target);
    // The run is ended whether or not the copy was written.
    app.sectors.EndRun();
    if (!written) return;
    opened = *written;
    ShellOpen(app.ui, written->string(), false, app.launcher);
  });
  return opened;
}

}  // namespace pellora
