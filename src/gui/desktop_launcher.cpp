// Opening files, folders and links with the desktop's programs, through Qt.
#include "desktop_launcher.hpp"

#include <QDesktopServices>
#include <QDir>

#include "qt_ui.hpp"

namespace pellora::gui {

CDesktopLauncher::CDesktopLauncher(CQtUi& ui, std::function<bool(const QUrl&)> open)
    : ui_(ui), open_(open ? std::move(open) : [](const QUrl& url) { return QDesktopServices::openUrl(url); }) {}

int CDesktopLauncher::Run(const std::vector<std::string>& argv) {
  if (argv.size() != 2 || argv[0] != "xdg-open") return programs_.Run(argv);
  const QString target = QString::fromStdString(argv[1]);
  const QUrl url = QDir::isAbsolutePath(target) ? QUrl::fromLocalFile(target) : QUrl(target, QUrl::TolerantMode);
  // A status other than 0 makes the caller say that no program is set up for the target.
  return ui_.OpenOnGuiThread([this, url] { return open_(url); }) ? 0 : 1;
}

}  // namespace pellora::gui
