// pellora: the desktop program.

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>

#include <memory>
#include <string_view>

#include "app/attached_drives.hpp"
#include "app/startup.hpp"
#include "desktop_launcher.hpp"
#include "dialogs.hpp"
#include "main_window.hpp"
#include "qt_ui.hpp"
#include "storage/udisks_access.hpp"

namespace {

// Turns Qt string lists into standard strings for the startup and image-attaching calls.
std::vector<std::string> ToStrings(const QStringList& list) {
  std::vector<std::string> strings;
  for (const QString& text : list) strings.push_back(text.toStdString());
  return strings;
}

// --version and --help only print: they need no display.
bool PrintsOnly(int argc, char** argv) {
  // Looks at every argument after the program name. Any one of these five flags is enough.
  for (int n = 1; n < argc; ++n) {
    const std::string_view argument = argv[n];
    if (argument == "--version" || argument == "-v" || argument == "--help" || argument == "-h" ||
        argument == "--help-all")
      return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  std::unique_ptr<QCoreApplication> application;
  // For printing only, a QCoreApplication is made, so no display connection is needed. Otherwise a
  // full QApplication is made.
  if (PrintsOnly(argc, argv)) {
    application = std::make_unique<QCoreApplication>(argc, argv);
  } else {
    application = std::make_unique<QApplication>(argc, argv);
  }
  // The name and version set here are what --help and --version print.
  QApplication::setApplicationName("Pellora");
  QApplication::setApplicationVersion(PELLORA_VERSION);
  QApplication::setDesktopFileName("pellora");

  QCommandLineParser parser;
  parser.setApplicationDescription("Pellora: recover photos and files from memory cards and USB sticks.");
  parser.addHelpOption();
  parser.addVersionOption();
  const QCommandLineOption image("image", "Attach a disk image as the next removable disk.", "PATH");
  const QCommandLineOption volume("volume-image", "Attach a volume image as the next removable volume.", "PATH");
  QCommandLineOption no_system("no-system-drives", "List attached images only.");
  // Hidden from --help but still accepted.
  no_system.setFlags(QCommandLineOption::HiddenFromHelp);
  parser.addOptions({image, volume, no_system});
  parser.addPositionalArgument("FILE.DMC", "A recovery log to open.", "[FILE.DMC]");
  // process prints and exits the program by itself for --help and --version, so the code below
  // runs only for a real start.
  parser.process(*application);

  pellora::gui::CQtUi ui;
  pellora::Program app(ui);
  app.launcher = std::make_shared<pellora::gui::CDesktopLauncher>(ui);
  app.devices.SetAccessBroker(pellora::UdisksAccessBroker());
  // The desktop learns first that recovery logs open with this program.
  pellora::RegisterAssociation(app, pellora::ExecutableDir());
  // StartUp returning false ends the program quietly with status 0.
  if (!pellora::StartUp(app, pellora::ExecutableDir(), ToStrings(parser.positionalArguments()))) return 0;
  const bool system_drives = !parser.isSet(no_system);
  // Without --no-system-drives the system drives are listed; with it, only attached images appear.
  if (system_drives) pellora::FindSystemDrives(app);
  std::vector<std::string> damage;
  // Disk image paths are passed first, then volume image paths. A non-empty reason ends the
  // program with status 1, while the texts in damage are only shown and the start goes on.
  if (const std::string why =
          pellora::AttachImages(app, {ToStrings(parser.values(image)), ToStrings(parser.values(volume))}, &damage);
      !why.empty()) {
    pellora::gui::Inform(nullptr, QString::fromStdString(why));
    return 1;
  }
  for (const std::string& text : damage) pellora::gui::Inform(nullptr, QString::fromStdString(text));

  pellora::gui::CMainWindow window(app, ui, system_drives);
  window.show();
  // A log that cannot be opened (one opened from the desktop that went away) ends the program.
  if (!window.OpenCommandLineLog()) return 1;
  // Runs the event loop until the main window closes.
  return QApplication::exec();
}
