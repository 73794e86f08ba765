// Start-up: the executable's folder, the error log, the temporary folder, the desktop association.
#include "app/startup.hpp"

#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "app/definition_paths.hpp"
#include "common/text.hpp"
#include "recoverylog/association.hpp"

namespace pellora {

// On Linux, /proc/self/exe links to the running binary. When the link cannot be read, the working
// directory stands in.
std::filesystem::path ExecutableDir() {
  std::error_code error;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::filesystem::current_path();
  return self.parent_path();
}

std::string CommandLineLogPath(std::string_view command_line) {
  std::string_view path = Trim(command_line);
  // Only one quote is removed from each end, after trimming: "\"/logs/a b.txt\"" becomes /logs/a
  // b.txt.
  if (path.starts_with('"')) path.remove_prefix(1);
  if (path.ends_with('"')) path.remove_suffix(1);
  return std::string(path);
}

std::filesystem::path ErrorLogPath(const std::filesystem::path& executable_dir) {
  // An installed program's bin folder belongs to its package: even root, who may write there, logs
  // under the state folder, so that removing the package leaves no log behind in /usr/bin.
  const bool beside_definitions = DefinitionFolder(executable_dir) == executable_dir;
  // Both conditions must hold: the definition files lie in this folder and the folder is writable.
  if (beside_definitions && ::access(executable_dir.c_str(), W_OK) == 0) return executable_dir / "Error_Log.txt";
  std::filesystem::path state;
  // The variable is used only when it holds an absolute path. A relative or empty value falls
  // through to HOME.
  if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg != nullptr && *xdg == '/') {
    state = xdg;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    state = std::filesystem::path(home) / ".local" / "state";
  } else {
    // With neither variable set, the log goes under the temporary folder.
    state = TemporaryFolder();
  }
  return state / "pellora" / "Error_Log.txt";
}

std::filesystem::path TemporaryFolder() {
  // An empty TMPDIR counts as unset.
  if (const char* tmp = std::getenv("TMPDIR"); tmp != nullptr && *tmp != '\0') return tmp;
  return "/tmp";
}

void ShowRejections(Ui& ui, const std::vector<std::string>& rejections) {
  if (rejections.empty()) return;
  std::string text;
  for (const std::string& line : rejections) text.append(line).append("\n");
  // A non-empty list always appended at least one newline, so pop_back drops exactly the trailing
  // one.
  text.pop_back();
  ui.ShowMessage(text);
}

bool RegisterAssociation(Program& app, const std::filesystem::path& executable_dir) {
  const std::filesystem::path program = executable_dir / "pellora";
  // When an installation has already registered the association, nothing is written and the result
  // counts as success.
  if (InstalledAssociation(program)) return true;
  return RegisterLogAssociation(app.ui, *app.launcher, program);
}

bool StartUp(Program& app, const std::filesystem::path& executable_dir, const std::vector<std::string>& arguments) {
  app.executable_dir = executable_dir;
  app.definition_paths = MakeDefinitionPaths(DefinitionFolder(executable_dir));

  std::string command_line;
  // Arguments are joined with single spaces, so a log path split across several arguments is
  // rebuilt before its quotes are stripped.
  for (const std::string& argument : arguments) command_line.append(command_line.empty() ? "" : " ").append(argument);
  app.command_line_log_path = CommandLineLogPath(command_line);

  std::vector<std::string> rejections;
  // General loads before Advance, both into the same photo_definitions.
  for (const auto& [file, set_name] : {std::pair{app.definition_paths.photo_general, "General"},
                                       std::pair{app.definition_paths.photo_advance, "Advance"}}) {
    DefinitionLoad load = LoadPhotoDefinitions(file, set_name, app.photo_definitions);
    // A definition file that cannot be opened ends start-up at once. Rejected entries from both
    // files are shown together in one message afterwards.
    if (!load.opened) {
      app.ui.ShowMessage(load.error);
      return false;
    }
    rejections.insert(rejections.end(), load.rejections.begin(), load.rejections.end());
  }
  ShowRejections(app.ui, rejections);

  for (const std::filesystem::path& file : app.definition_paths.InOrder()) {
    // errno is cleared so that a stale value is not reported. When the failed open leaves it at 0,
    // ENOENT is used.
    errno = 0;
    const std::ifstream probe(file);
    if (!probe) {
      app.ui.ShowMessage(OpenFailureMessage(errno != 0 ? errno : ENOENT));
      return false;
    }
  }
  // The log path and temporary folder are set only once every file has opened. After a false
  // return they stay unset.
  app.reporter.SetLogPath(ErrorLogPath(executable_dir));
  app.temp_folder = TemporaryFolder();
  return true;
}

}  // namespace pellora
