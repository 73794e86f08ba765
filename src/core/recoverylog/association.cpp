/*
 * Makes recovery logs open with this program on a freedesktop-style desktop by writing a
 * shared-mime-info type file and a desktop entry under the user's data folder. The texts of both
 * files come from DesktopEntryText and MimeTypeText, and every check compares whole file contents
 * against them. InstalledAssociation uses the package's share folder, the desktop's data folders
 * and $PATH to decide whether the installed files already cover this program.
 * RegisterLogAssociation writes each per-user file only where its contents differ, then runs the
 * database tool for each file that changed.
 */
#include "recoverylog/association.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <ranges>
#include <sstream>

#include "recoverylog/log_messages.hpp"

namespace pellora {

namespace {

// A file that cannot be opened reads as empty, so it never matches a non-empty expected text.
std::string Contents(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// True when the file holds text, writing it when it did not.
bool Ensure(const std::filesystem::path& file, const std::string& text, bool& written) {
  // Comparing first leaves an unchanged file untouched and written false, so the database tools
  // run only after a real change.
  if (Contents(file) == text) return true;
  std::error_code error;
  // A failure to create the folder is not reported here; the open below then fails and the stream
  // check returns false.
  std::filesystem::create_directories(file.parent_path(), error);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) return false;
  written = true;
  return true;
}

// A desktop entry's Exec field quotes a path that holds blanks or quotes.
std::string ExecArgument(std::string_view program) {
  // Only the characters in this set force quoting; a plain path is written as it stands.
  if (program.find_first_of(" \t\"'\\$`") == std::string_view::npos) return std::string(program);
  std::string quoted = "\"";
  for (char c : program) {
    // Two backslashes are written because the desktop entry's string escaping removes one and the
    // Exec field's quoting uses the other, per the freedesktop desktop entry rules.
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += "\\\\";
    quoted += c;
  }
  return quoted + "\"";
}

// The folders of a colon-separated list, empty ones left out.
std::vector<std::string_view> Folders(std::string_view list) {
  // Split by hand: clang 14's views::split over libstdc++ 12 does not compile (the fuzz build).
  std::vector<std::string_view> folders;
  // Empty entries are skipped: "a::b:" yields "a" and "b".
  while (!list.empty()) {
    const std::size_t colon = std::min(list.find(':'), list.size());
    if (colon > 0) folders.push_back(list.substr(0, colon));
    list.remove_prefix(std::min(colon + 1, list.size()));
  }
  return folders;
}

}  // namespace

std::string DesktopEntryText(std::string_view program) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Pellora\n"
         "GenericName=Data Recovery\n"
         "Comment=Recover photos, videos and documents from memory cards and USB sticks\n"
         "Exec=" +
         ExecArgument(program) +
         " %f\n"
         "Icon=pellora\n"
         "Terminal=false\n"
         "Categories=Utility;FileTools;\n"
         "Keywords=recovery;undelete;restore;photo;SD card;memory card;USB stick;\n"
         "MimeType=" +
         std::string(kLogMimeType) + ";\n";
}

std::string MimeTypeText() {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
         "  <mime-type type=\"" +
         std::string(kLogMimeType) +
         "\">\n"
         "    <comment>Recovery scanning Log (index of recovered files and folders)</comment>\n"
         "    <glob pattern=\"*.dmc\"/>\n"
         "  </mime-type>\n"
         "</mime-info>\n";
}

std::filesystem::path UserDataHome() {
  // XDG_DATA_HOME is used only when it is an absolute path; when it is not and HOME is unset or
  // empty, the result is empty and registration fails.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg == '/') return xdg;
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
    return std::filesystem::path(home) / ".local" / "share";
  return {};
}

std::string SearchPath() {
  const char* path = std::getenv("PATH");
  return path != nullptr ? path : "";
}

std::vector<std::filesystem::path> DesktopDataFolders() {
  std::vector<std::filesystem::path> folders;
  if (std::filesystem::path home = UserDataHome(); !home.empty()) folders.push_back(home);
  const char* dirs = std::getenv("XDG_DATA_DIRS");
  // An unset or empty XDG_DATA_DIRS falls back to the standard pair, and relative entries are
  // dropped.
  for (std::string_view folder : Folders(dirs != nullptr && *dirs != '\0' ? dirs : "/usr/local/share/:/usr/share/"))
    if (folder.starts_with('/')) folders.emplace_back(folder);
  return folders;
}

bool InstalledAssociation(const std::filesystem::path& program, const std::vector<std::filesystem::path>& data_folders,
                          const std::string& search_path) {
  std::error_code error;
  // For a program at /usr/bin/pellora this is /usr/share.
  const std::filesystem::path share = program.parent_path().parent_path() / "share";
  // equivalent with an error_code returns false when either folder does not exist, so a missing
  // share folder is never taken as read by the desktop.
  const bool read_by_desktop = std::ranges::any_of(data_folders, [&](const std::filesystem::path& folder) {
    return std::filesystem::equivalent(folder, share, error);
  });
  // The installed entry is compared with the text for the bare name "pellora", because it starts
  // the program through $PATH.
  if (!read_by_desktop || Contents(share / "applications" / kDesktopFileName) != DesktopEntryText("pellora") ||
      Contents(share / "mime" / "packages" / kMimeFileName) != MimeTypeText())
    return false;
  // The entry starts "pellora" from $PATH: it must be this program, not another copy found first.
  for (std::string_view folder : Folders(search_path)) {
    const std::filesystem::path candidate = std::filesystem::path(folder) / program.filename();
    // The first executable match in $PATH decides; later folders are not looked at, even when that
    // match is another file.
    if (::access(candidate.c_str(), X_OK) == 0) return std::filesystem::equivalent(candidate, program, error);
  }
  return false;
}

bool RegisterLogAssociation(Ui& ui, Launcher& launcher, const std::filesystem::path& program,
                            const std::filesystem::path& data_home) {
  bool mime_written = false;
  bool desktop_written = false;
  const std::filesystem::path mime = data_home / "mime";
  const std::filesystem::path applications = data_home / "applications";
  // The && chain stops at the first failure, so when the mime file cannot be written the desktop
  // entry is not attempted; an empty data_home fails before either.
  const bool ok = !data_home.empty() && Ensure(mime / "packages" / kMimeFileName, MimeTypeText(), mime_written) &&
                  Ensure(applications / kDesktopFileName, DesktopEntryText(program.string()), desktop_written);
  if (!ok) {
    ui.ShowMessage(kAssociationFailed);
    return false;
  }
  // The tools are optional: without them the desktop reads the files at its next refresh.
  if (mime_written) (void)launcher.Run({"update-mime-database", mime.string()});
  // Each tool runs only for a file this call rewrote, and its result is ignored.
  if (desktop_written) (void)launcher.Run({"update-desktop-database", applications.string()});
  return true;
}

}  // namespace pellora
