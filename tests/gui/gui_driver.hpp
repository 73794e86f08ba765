// What the GUI tests and the screenshot program share: the program put together, windows found and answered.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QString>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/program.hpp"
#include "main_window.hpp"
#include "qt_ui.hpp"
#include "search_window.hpp"
#include "support/faulty_source.hpp"

namespace pellora::gui {
class CScanCard;
}

namespace pellora::test {

// The program as main() puts it together, without the machine's drives: with a disk image attached,
// or with no drive at all.
struct GuiProgram {
  explicit GuiProgram(const std::filesystem::path& card = {});
  ~GuiProgram();

  gui::CQtUi ui;
  Program app{ui};
  std::unique_ptr<gui::CMainWindow> window;
};

// Main window -> "Scan Card" -> Start on the program's card; the window once the scan ended and the
// verdicts and dates of its list were read, or nullptr.
gui::CScanCard* ScanCard(GuiProgram& program);

// The sample card as a card of two parts, written into folder: its FAT32 partition, and a copy of
// it in a second entry of the table after it. Empty when it could not be made.
std::filesystem::path TwoPartCard(const std::filesystem::path& folder);

// The sample card's bytes, to serve as a medium whose reads a test holds or breaks.
std::shared_ptr<std::vector<std::byte>> SampleCardBytes();

// The program with the sample card as its only disk, read through held (see StopIsAskedFirst).
struct HeldCardProgram {
  HeldCardProgram();
  HeldReads held;
  GuiProgram program;
};

// Clicks the mode button with this label in the main window and waits for its window to show its
// drives with one selected; nullptr when it did not within 20 s.
gui::CSearchWindow* OpenModeWindow(GuiProgram& program, const QString& button);

// Runs act on the first modal window that match accepts, from a timer, so that it also runs
// while another window waits in exec(). Checks every 20 ms until timeout_ms.
void WhenModal(std::function<bool(QWidget*)> match, std::function<void(QWidget*)> act, int timeout_ms = 60000);
// A modal window of this class (by metaObject()->className() or objectName()).
std::function<bool(QWidget*)> ModalNamed(const QString& name);
// A message box whose text contains this.
std::function<bool(QWidget*)> MessageSaying(const QString& text);

// Answers the next message box saying text with OK; true once it was seen.
std::shared_ptr<bool> ExpectMessage(const QString& text);

// Answers a file dialog of this name (objectName or class) with file. The dialog reads its folder
// on a thread of its own and may take the typed name back while it does: it is answered again
// until it closes.
void ChooseFile(const QString& dialog_name, const std::filesystem::path& file);

// The button with this label (objectName) inside window; fails the test when there is none.
QAbstractButton* ButtonOf(QWidget* window, const QString& label);
// Clicks it later, from the event loop: for buttons whose click opens a modal window.
void ClickLater(QWidget* window, const QString& label);

// With the medium of window's drive read through held: arms it, clicks "Start" and waits for the
// search to be held at a read (where while_held, when given, must hold too); then "stop" is asked
// first, No leaves the search running and Yes stops it, and the read is released. False (with the
// reason in a test warning) when a step went otherwise.
bool StopIsAskedFirst(GuiProgram& program, QWidget* window, const QString& stop, HeldReads& held,
                      const std::function<bool()>& while_held = {});

// The child of a result tree item with this title; kNoItem when there is none.
// Ticks a folder of the result tree and saves it with "Save Data" into destination, answering the
// destination window and the end message; false when the save did not end saying it saved all.
bool SaveTicked(GuiProgram& program, gui::CSearchWindow* window, ItemId folder,
                const std::filesystem::path& destination);
// "Save Data" into destination, answering the destination window and the end message; false when
// the save did not end saying it saved all. Every button is pressed through press (a test that
// counts a person's clicks passes its own).
bool PressSaveData(GuiProgram& program, gui::CSearchWindow* window, const std::filesystem::path& destination,
                   const std::function<void(QAbstractButton*)>& press = {}, int timeout_ms = 60000);

ItemId ChildTitled(const ResultTree& tree, ItemId item, const std::string& title);

// "Save Report..." of a window into file, its save-file dialog answered: the document written,
// empty when none was.
std::string SaveReportOf(QWidget* window, const std::filesystem::path& file);
// A file of a report: where it was written, its MD5 and its runs on the medium (offset, length).
struct ReportedFileObject {
  std::string filename;
  std::string original;
  std::string md5;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> runs;
};
std::vector<ReportedFileObject> ReportedFileObjects(const std::string& document);

// Files below a folder and their bytes: "DCIM/100PELLO/IMG_0001.JPG" -> content.
std::map<std::string, std::string> FolderContents(const std::filesystem::path& folder);

}  // namespace pellora::test
