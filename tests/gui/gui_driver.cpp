// What the GUI tests and the screenshot program share: the program put together, windows found and answered.
#include "gui_driver.hpp"

#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <cstring>
#include <fstream>
#include <sstream>

#include "app/attached_drives.hpp"
#include "app/startup.hpp"
#include "drive_panel.hpp"
#include "result_tree_model.hpp"
#include "scan_card.hpp"
#include "scan_files_model.hpp"
#include "support/cli_runner.hpp"
#include "support/recording_launcher.hpp"
#include "support/temp_dir.hpp"

namespace pellora::test {

// Tests read this launcher's recorded runs to see which file a double-click opened. StartUp reads
// its definition files from the build folder, and a failed start throws instead of returning a
// half-built program.
GuiProgram::GuiProgram(const std::filesystem::path& card) {
  app.launcher = std::make_shared<RecordingLauncher>();
  if (!StartUp(app, PELLORA_BIN_DIR, {})) throw std::runtime_error("the definition files are missing");
  if (card.empty()) {
    window = std::make_unique<gui::CMainWindow>(app, ui, false);
    return;
  }
  // AttachImages returns an empty string on success and a reason otherwise. The window is built
  // only after the image is attached, so it starts with the image among the program's devices.
  if (const std::string why = AttachImages(app, {{card.string()}, {}}); !why.empty()) throw std::runtime_error(why);
  window = std::make_unique<gui::CMainWindow>(app, ui, false);
}

// Closing without asking keeps the exit question from opening a modal window during teardown. The
// window is gone before the workers are ended.
GuiProgram::~GuiProgram() {
  if (window) window->CloseWithoutAsking();
  window.reset();
  app.EndWorkers();
}

// The sample card as a card of two parts: its FAT32 partition, and a copy of it in a second entry
// of the table after it.
gui::CScanCard* ScanCard(GuiProgram& program) {
  program.window->show();
  ButtonOf(program.window.get(), "Scan Card")->click();
  // The empty label clicks nothing here; it only waits for the window that the "Scan Card" click
  // above opened.
  auto* window = qobject_cast<gui::CScanCard*>(OpenModeWindow(program, ""));
  if (window == nullptr) return nullptr;
  ButtonOf(window, "Start")->click();
  const bool ended = QTest::qWaitFor(
      [&] {
        // Besides the search and the Start button, the file list's checks must be done, so callers
        // can read its verdicts and dates.
        return !program.app.search.Running() && ButtonOf(window, "Start")->isEnabled() && window->Files().ChecksDone();
      },
      60000);
  return ended ? window : nullptr;
}

std::filesystem::path TwoPartCard(const std::filesystem::path& folder) {
  constexpr std::uint64_t kStart = kSampleCardPartitionStart;
  // The copy spans from the first partition's start up to sector 327,680. With a start of 8192,
  // for example, that is 319,488 sectors, placed from sector 327,680 to 647,168.
  constexpr std::uint64_t kSectors = 327680 - kSampleCardPartitionStart;
  const std::filesystem::path card = folder / "two-parts.img";
  // The copy is kept sparse, and dd writes over it with notrunc, so the image keeps its first
  // partition and holes stay holes.
  if (RunProgram("/bin/cp", {"--sparse=always", SampleCard().string(), card.string()}).exit_code != 0) return {};
  if (RunProgram("/bin/dd",
                 {"if=" + SampleCard().string(), "of=" + card.string(), "bs=512", "skip=" + std::to_string(kStart),
                  "seek=327680", "count=" + std::to_string(kSectors), "conv=sparse,notrunc", "status=none"})
          .exit_code != 0)
    return {};
  // The second entry of the table: FAT32 (LBA) from sector 327,680 on.
  std::fstream file(card, std::ios::in | std::ios::out | std::ios::binary);
  // Returns the value's four bytes lowest first. For example, 327,680 becomes 00 00 05 00.
  const auto le32 = [](std::uint32_t value) {
    return std::string{static_cast<char>(value), static_cast<char>(value >> 8), static_cast<char>(value >> 16),
                       static_cast<char>(value >> 24)};
  };
  // The first eight bytes leave the status and CHS fields zero, with the type byte at offset 4.
  // The start sector and the sector count follow it.
  const std::string entry = std::string{'\0', '\0', '\0', '\0', '\x0c', '\0', '\0', '\0'} + le32(327680) +
                            le32(static_cast<std::uint32_t>(kSectors));
  // The MBR partition table begins at byte 446 with 16-byte entries, so this offset is the second
  // entry.
  file.seekp(446 + 16);
  file.write(entry.data(), static_cast<std::streamsize>(entry.size()));
  // The stream's state reflects a failed open, seek or write, and any of these gives an empty
  // path.
  return file ? card : std::filesystem::path();
}

std::shared_ptr<std::vector<std::byte>> SampleCardBytes() {
  const std::string bytes = ReadFile(SampleCard());
  auto medium = std::make_shared<std::vector<std::byte>>(bytes.size());
  std::memcpy(medium->data(), bytes.data(), bytes.size());
  return medium;
}

HeldCardProgram::HeldCardProgram() {
  // The program was made with no card, so this faulty device is the one drive the tests search.
  // Its reads go through held's plan.
  AddFaultyDevice(program.app.devices, "\\\\.\\PhysicalDrive0", SampleCardBytes(), held.Plan());
}

gui::CSearchWindow* OpenModeWindow(GuiProgram& program, const QString& button) {
  program.window->show();
  if (!button.isEmpty()) ButtonOf(program.window.get(), button)->click();
  gui::CSearchWindow* window = nullptr;
  const bool opened = QTest::qWaitFor(
      [&] {
        window = program.window->ModeWindow();
        // The window is polled each tick because it may not exist yet. It counts as open only once
        // it is visible with a drive item selected.
        return window != nullptr && window->isVisible() && window->Drives().Tree()->currentItem() != nullptr;
      },
      20000);
  return opened ? window : nullptr;
}

void WhenModal(std::function<bool(QWidget*)> match, std::function<void(QWidget*)> act, int timeout_ms) {
  // The timer's parent is the application, so it outlives the caller and keeps firing while
  // another window runs its own exec() loop.
  auto* timer = new QTimer(qApp);
  auto waited = std::make_shared<int>(0);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, waited, timeout_ms, match, act] {
    *waited += timer->interval();
    QWidget* modal = QApplication::activeModalWidget();
    if (modal != nullptr && modal->isVisible() && match(modal)) {
      // The timer stops before act runs, because act often clicks a button that opens a nested
      // modal loop, and a live timer would match again inside it.
      timer->stop();
      timer->deleteLater();
      act(modal);
    } else if (*waited > timeout_ms) {
      // On timeout the watcher just goes away, and act never runs.
      timer->stop();
      timer->deleteLater();
    }
  });
  timer->start(20);
}

std::function<bool(QWidget*)> ModalNamed(const QString& name) {
  return [name](QWidget* modal) { return modal->objectName() == name || name == modal->metaObject()->className(); };
}

std::function<bool(QWidget*)> MessageSaying(const QString& text) {
  return [text](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    return box != nullptr && box->text().contains(text);
  };
}

std::shared_ptr<bool> ExpectMessage(const QString& text) {
  // The flag is shared because the timer's lambda sets it long after this function has returned.
  auto seen = std::make_shared<bool>(false);
  WhenModal(MessageSaying(text), [seen](QWidget* box) {
    *seen = true;
    ButtonOf(box, "OK")->click();
  });
  return seen;
}

void ChooseFile(const QString& dialog_name, const std::filesystem::path& file) {
  WhenModal(ModalNamed(dialog_name), [dialog_name, file](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    if (auto* name = dialog->findChild<QLineEdit*>("fileNameEdit"))
      name->setText(QString::fromStdString(file.string()));
    dialog->selectFile(QString::fromStdString(file.string()));
    QMetaObject::invokeMethod(dialog, "accept");
    // If the dialog is still up 200 ms later, a new watcher answers it again. QPointer keeps a
    // deleted dialog from being touched.
    QTimer::singleShot(200, [dialog = QPointer<QFileDialog>(dialog), dialog_name, file] {
      if (dialog && dialog->isVisible()) ChooseFile(dialog_name, file);
    });
  });
}

QAbstractButton* ButtonOf(QWidget* window, const QString& label) {
  // findChild searches all descendants by objectName and returns the first match.
  auto* button = window->findChild<QAbstractButton*>(label);
  if (button == nullptr) throw std::runtime_error("no button \"" + label.toStdString() + "\"");
  return button;
}

void ClickLater(QWidget* window, const QString& label) {
  QAbstractButton* button = ButtonOf(window, label);
  // With the button as the context object, the click is dropped if the button is destroyed first.
  // The call returns at once, so a modal window opened by the click does not block the caller.
  QTimer::singleShot(0, button, &QAbstractButton::click);
}

bool StopIsAskedFirst(GuiProgram& program, QWidget* window, const QString& stop, HeldReads& held,
                      const std::function<bool()>& while_held) {
  const auto failed = [](const char* step) {
    QWARN(step);
    return false;
  };
  held.Arm();
  ButtonOf(window, "Start")->click();
  if (!QTest::qWaitFor([&] { return held.Holding(); }, 20000)) return failed("the search never came to the held read");
  if (!program.app.search.Running()) return failed("the search is not running while held");
  if (while_held && !while_held()) return failed("the window is not as it should be while searching");
  // Each answer is registered before its click, because the click blocks in the question's exec()
  // until the timer answers it.
  WhenModal(MessageSaying("Do you want to stop searching?"), [](QWidget* box) { ButtonOf(box, "No")->click(); });
  ButtonOf(window, stop)->click();
  if (!program.app.search.Running() || !ButtonOf(window, stop)->isEnabled()) return failed("No stopped the search");
  WhenModal(MessageSaying("Do you want to stop searching?"), [](QWidget* box) { ButtonOf(box, "Yes")->click(); });
  ButtonOf(window, stop)->click();
  // The held read is released only after Yes, so the search is still held when it is told to stop.
  held.Release();
  return true;
}

bool SaveTicked(GuiProgram& program, gui::CSearchWindow* window, ItemId folder,
                const std::filesystem::path& destination) {
  // Ticking through setData does what a click on the item's box does.
  window->ResultModel().setData(window->ResultModel().IndexOf(folder), Qt::Checked, Qt::CheckStateRole);
  return PressSaveData(program, window, destination);
}

bool PressSaveData(GuiProgram& program, gui::CSearchWindow* window, const std::filesystem::path& destination,
                   const std::function<void(QAbstractButton*)>& press, int timeout_ms) {
  // An empty press falls back to a plain click.
  const auto click = [&press](QAbstractButton* button) { press ? press(button) : button->click(); };
  bool completed = false;
  WhenModal(ModalNamed("Save As"), [&](QWidget* dialog) {
    dialog->findChild<QLineEdit*>("destination")->setText(QString::fromStdString(destination.string()));
    // The end-message watcher starts only once the destination window is up, and before its OK is
    // clicked.
    WhenModal(MessageSaying("Recovered data has been saved successfully."), [&](QWidget* box) {
      completed = true;
      click(ButtonOf(box, "OK"));
    });
    click(ButtonOf(dialog, "OK"));
  });
  click(ButtonOf(window, "Save Data"));
  // Finishing needs both the message to have been seen and the saving worker to have stopped.
  return QTest::qWaitFor([&] { return completed && !program.app.saving.Running(); }, timeout_ms);
}

std::string SaveReportOf(QWidget* window, const std::filesystem::path& file) {
  // The dialog answer is set up first, since clicking the button blocks in the dialog.
  ChooseFile("Save Report", file);
  ButtonOf(window, "Save Report...")->click();
  if (!QTest::qWaitFor([&] { return std::filesystem::exists(file); }, 20000)) return {};
  return ReadFile(file);
}

namespace {

// The text between open and the next close at or after *at, which moves past it; empty when
// either is missing.
std::string Between(const std::string& text, const std::string& open, const std::string& close, std::size_t* at) {
  const std::size_t start = text.find(open, *at);
  if (start == std::string::npos) return {};
  const std::size_t stop = text.find(close, start + open.size());
  if (stop == std::string::npos) return {};
  *at = stop + close.size();
  // For example, "<a>x</a><a>y</a>" with at 0 returns "x" and moves at to 8. A second call then
  // returns "y".
  return text.substr(start + open.size(), stop - start - open.size());
}

}  // namespace

std::vector<ReportedFileObject> ReportedFileObjects(const std::string& document) {
  std::vector<ReportedFileObject> files;
  std::size_t at = 0;
  // An empty element ends the loop just as a missing one does.
  for (std::string body; !(body = Between(document, "<fileobject>", "</fileobject>", &at)).empty();) {
    ReportedFileObject file;
    std::size_t in = 0;
    file.filename = Between(body, "<filename>", "</filename>", &in);
    in = 0;
    file.original = Between(body, "<original_filename>", "</original_filename>", &in);
    in = 0;
    file.md5 = Between(body, "<hashdigest type=\"md5\">", "</hashdigest>", &in);
    for (std::size_t run = 0; body.find("img_offset=\"", run) != std::string::npos;) {
      const std::string offset = Between(body, "img_offset=\"", "\"", &run);
      // Each len is searched for after its img_offset, so runs pair up in order. stoull throws
      // when a value is not a number.
      const std::string length = Between(body, "len=\"", "\"", &run);
      file.runs.emplace_back(std::stoull(offset), std::stoull(length));
    }
    files.push_back(std::move(file));
  }
  return files;
}

ItemId ChildTitled(const ResultTree& tree, ItemId item, const std::string& title) {
  for (ItemId child : tree.Children(item))
    if (tree.Title(child) == title) return child;
  return kNoItem;
}

std::map<std::string, std::string> FolderContents(const std::filesystem::path& folder) {
  std::map<std::string, std::string> contents;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    const std::string name = std::filesystem::relative(entry.path(), folder).string();
    if (entry.is_directory()) {
      // Folders are kept under a trailing "/" with no content, so an empty folder still counts
      // when two results are compared.
      contents[name + "/"] = {};
      continue;
    }
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    contents[name] = bytes.str();
  }
  return contents;
}

}  // namespace pellora::test
