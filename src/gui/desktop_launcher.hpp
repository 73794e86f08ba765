// Opening files, folders and links with the desktop's programs, through Qt.
#pragma once

#include <QUrl>

#include <functional>

#include "common/shell_open.hpp"

namespace pellora::gui {

class CQtUi;

// Opens files, folders and links with the desktop's programs through Qt (the portal inside a
// sandbox, the desktop's own handler elsewhere); any other program is started as the core does.
// The open runs on the GUI thread, also when a worker asks, so that every window learns the same
// way that no program opened the file.
class CDesktopLauncher final : public Launcher {
 public:
  // open: what opens a URL (QDesktopServices::openUrl; tests give a stand-in).
  explicit CDesktopLauncher(CQtUi& ui, std::function<bool(const QUrl&)> open = {});
  int Run(const std::vector<std::string>& argv) override;

 private:
  CQtUi& ui_;
  std::function<bool(const QUrl&)> open_;
  ProcessLauncher programs_;
};

}  // namespace pellora::gui
