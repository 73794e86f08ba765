// The frame every mode window shares, driven as a person would on the offscreen platform: a laptop
// screen of 1280 x 720, closing while a search runs, the stop question, the no-device window and a
// log named on the command line that is not there.

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QScreen>
#include <QTest>
#include <QTreeWidget>

#include <functional>
#include <memory>

#include "carving_window.hpp"
#include "drive_panel.hpp"
#include "gui_driver.hpp"
#include "mode_window.hpp"
#include "recoverylog/log_messages.hpp"
#include "save_dialogs.hpp"
#include "scan_progress.hpp"
#include "support/faulty_source.hpp"
#include "support/temp_dir.hpp"

namespace pellora::test {
namespace {

const QString kStopQuestion = "Do you want to stop searching?";

QString Text(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Clicks a mode button of the main window and waits for its window with a drive selected.
gui::CModeWindow* OpenMode(GuiProgram& program, const QString& button) {
  program.window->show();
  ButtonOf(program.window.get(), button)->click();
  gui::CModeWindow* window = nullptr;
  const bool opened = QTest::qWaitFor(
      [&] {
        window = program.window->ModeWindow();
        if (window == nullptr) window = program.window->CarvingWindow();
        return window != nullptr && window->isVisible() && window->Drives().Tree()->currentItem() != nullptr;
      },
      20000);
  return opened ? window : nullptr;
}

bool ModeWindowGone(GuiProgram& program) {
  return program.window->ModeWindow() == nullptr && program.window->CarvingWindow() == nullptr;
}

// Every button and box the window shows, laid out at 1280 x 720, lies inside it and is wide enough
// for its label; the reason when one is not.
QString WhatDoesNotFit(QWidget* window) {
  window->resize(1280, 720);
  QTest::qWait(50);  // the layouts settle
  if (window->width() > 1280 || window->height() > 720)
    return QString("%1 needs %2 x %3").arg(window->objectName()).arg(window->width()).arg(window->height());
  for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
    if (!button->isVisibleTo(window) || button->objectName().startsWith("qt_")) continue;
    const QRect where(button->mapTo(window, QPoint(0, 0)), button->size());
    if (!window->rect().contains(where))
      return QString("%1: \"%2\" lies outside").arg(window->objectName(), button->text());
    if (button->width() < button->minimumSizeHint().width())
      return QString("%1: \"%2\" is cut short").arg(window->objectName(), button->text());
  }
  return {};
}

// What a search window needs before its "Start" starts the search: the carving windows check the
// drive first and then want a destination.
void PrepareStart(gui::CModeWindow* window, const std::filesystem::path& destination) {
  auto* carving = qobject_cast<gui::CCarvingWindow*>(window);
  if (carving == nullptr) return;
  ButtonOf(window, "Start")->click();
  carving->Destination().setText(QString::fromStdString(destination.string()));
}

}  // namespace

class ModeWindowTests : public QObject {
  Q_OBJECT

 private slots:
  // Each mode window (with what its first "Start" reveals) and the windows of a save fit a
  // 1280 x 720 screen with every button whole.
  void EveryWindowFitsA1280By720Screen() {
    TempDir dir;
    for (const QString mode : {"Basic", "Deep", "Photo", "Video", "Signature"}) {
      GuiProgram program(SampleCard());
      gui::CModeWindow* window = OpenMode(program, mode);
      QVERIFY2(window != nullptr, qPrintable(mode));
      // It opens no larger than the screen (here the platform's small one), unless its controls need more.
      const QSize room = window->screen()->availableSize().expandedTo(window->minimumSizeHint());
      QVERIFY2(window->width() <= room.width() && window->height() <= room.height(), qPrintable(mode));
      PrepareStart(window, dir.Path());
      const QString wrong = WhatDoesNotFit(window);
      QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    }
    gui::CQtUi ui;
    gui::CDestinationDlg destination("", false, [](const QString&) { return true; });
    destination.show();
    QString wrong = WhatDoesNotFit(&destination);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    gui::CSavingDlg saving(ui, [] { return false; });
    saving.show();
    wrong = WhatDoesNotFit(&saving);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
  }

  // While a search runs, "Back" is disabled and the close box asks the stop question: No keeps the
  // window and the search, Yes stops it, shows what was found and then closes the window (a Basic
  // or Deep result not saved as a log is offered to be saved first). The bar stays where the
  // search was stopped.
  void TheCloseBoxStopsARunningSearchOnlyWhenThePersonSaysSo() {
    struct Case {
      QString mode;
      QString stopped;  // the end message of the stopped search
    };
    const Case cases[] = {
        {"Basic", "Recovery is stopped in Basic Search Mode"},
        {"Deep", "Recovery is stopped in Deep Search Mode"},
        {"Photo", "Searching of files in specified disk sectors is stopped."},
    };
    for (const Case& c : cases) {
      TempDir dir;
      HeldCardProgram card;
      GuiProgram& program = card.program;
      gui::CModeWindow* window = OpenMode(program, c.mode);
      QVERIFY2(window != nullptr, qPrintable(c.mode));
      PrepareStart(window, dir.Path());
      card.held.Arm();
      ButtonOf(window, "Start")->click();
      QTRY_VERIFY_WITH_TIMEOUT(card.held.Holding(), 20000);
      QVERIFY(!ButtonOf(window, "Back")->isEnabled());
      const QProgressBar& bar = window->Progress().Bar();

      WhenModal(MessageSaying(kStopQuestion), [](QWidget* box) { ButtonOf(box, "No")->click(); });
      window->close();
      QVERIFY2(window->isVisible() && program.app.search.Running(), qPrintable(c.mode));

      // What the bar shows when the end message comes (the window goes after it).
      auto bar_at_end = std::make_shared<std::pair<int, int>>(-1, -1);
      WhenModal(MessageSaying(c.stopped), [&bar, bar_at_end](QWidget* box) {
        *bar_at_end = {bar.value(), bar.maximum()};
        ButtonOf(box, "OK")->click();
      });
      auto log_offered = std::make_shared<bool>(false);
      WhenModal(MessageSaying(Text(kSaveLogOnExitQuestion)), [log_offered](QWidget* box) {
        *log_offered = true;
        ButtonOf(box, "No")->click();
      });
      WhenModal(MessageSaying(kStopQuestion), [](QWidget* box) { ButtonOf(box, "Yes")->click(); });
      window->close();
      const int stopped_at = bar.value();
      card.held.Release();
      QTRY_VERIFY_WITH_TIMEOUT(bar_at_end->first >= 0, 60000);
      QVERIFY2(bar_at_end->first == stopped_at && stopped_at < bar_at_end->second, qPrintable(c.mode));
      QTRY_VERIFY_WITH_TIMEOUT(ModeWindowGone(program), 20000);
      QVERIFY(!program.app.search.Running());
      // The log is offered exactly when the stopped search left results.
      QCOMPARE(*log_offered, c.mode != "Photo" && !program.app.results.tree.Empty());
    }
  }

  // A stop question still open when the search ends by itself closes: nothing is left to stop,
  // and the search ends as completed.
  void AStopQuestionLeftOpenClosesWhenTheSearchEnds() {
    HeldCardProgram card;
    GuiProgram& program = card.program;
    gui::CModeWindow* window = OpenMode(program, "Basic");
    QVERIFY(window != nullptr);
    card.held.Arm();
    ButtonOf(window, "Start")->click();
    QTRY_VERIFY_WITH_TIMEOUT(card.held.Holding(), 20000);

    auto completed = ExpectMessage("Recovery is completed in Basic Search Mode");
    auto asked = std::make_shared<bool>(false);
    // The question stays unanswered while the search goes on to its end.
    WhenModal(MessageSaying(kStopQuestion), [&card, asked](QWidget*) {
      *asked = true;
      card.held.Release();
    });
    ButtonOf(window, "Stop")->click();
    QVERIFY(*asked);
    QTRY_VERIFY_WITH_TIMEOUT(*completed, 60000);
    QVERIFY(!program.app.search.Running());
    QVERIFY(!program.app.stopped);
    QTRY_VERIFY(QApplication::activeModalWidget() == window);
    QCOMPARE(window->Progress().Bar().value(), window->Progress().Bar().maximum());
  }

  // A stop confirmed while a read of the card hangs: the window says "Stopping…" at once, and until
  // the worker has ended; then it says nothing of it any more.
  void AStopSaysStoppingUntilTheWorkerHasEnded() {
    HeldCardProgram card;
    GuiProgram& program = card.program;
    gui::CModeWindow* window = OpenMode(program, "Basic");
    QVERIFY(window != nullptr);
    auto* stopping = window->findChild<QLabel*>("stopping");
    QVERIFY(stopping != nullptr);
    QVERIFY(!stopping->isVisible());
    card.held.Arm();
    ButtonOf(window, "Start")->click();
    QTRY_VERIFY_WITH_TIMEOUT(card.held.Holding(), 20000);
    WhenModal(MessageSaying(kStopQuestion), [](QWidget* box) { ButtonOf(box, "Yes")->click(); });
    ButtonOf(window, "Stop")->click();
    QVERIFY(stopping->isVisible());
    QCOMPARE(stopping->text(), QString::fromUtf8("Stopping\u2026"));
    QVERIFY(!ButtonOf(window, "Stop")->isEnabled());
    QVERIFY(program.app.search.Running());  // the read still hangs
    auto ended = ExpectMessage("Recovery is stopped in Basic Search Mode");
    card.held.Release();
    QTRY_VERIFY_WITH_TIMEOUT(*ended, 60000);
    QTRY_VERIFY(!program.app.search.Running());
    QTRY_VERIFY(!stopping->isVisible());
  }

  // With no drive the no-device window opens a disk image itself and goes on with it.
  void TheNoDeviceWindowOpensADiskImage() {
    GuiProgram program;
    WhenModal(ModalNamed("CNoDeviceDlg"), [](QWidget* no_device) {
      WhenModal(MessageSaying("as a whole removable disk"),
                [](QWidget* box) { ButtonOf(box, "Removable Disk")->click(); });
      ChooseFile("QFileDialog", SampleCard());
      ClickLater(no_device, "Open Disk Image...");
    });
    gui::CModeWindow* window = OpenMode(program, "Basic");
    QVERIFY(window != nullptr);
    QTRY_VERIFY(QApplication::activeModalWidget() == window);
    QVERIFY(window->Drives().HasDrives());
    QVERIFY(window->Drives().Tree()->currentItem()->text(0).startsWith("Partition - 1"));
  }

  // A log named on the command line that is not there is named in a message, and the program ends
  // (with a failure status: main returns 1 when this is false).
  void AMissingLogOnTheCommandLineSaysSo() {
    TempDir dir;
    GuiProgram program(SampleCard());
    const std::string missing = (dir / "missing.DMC").string();
    program.app.command_line_log_path = missing;
    auto said = ExpectMessage(QString::fromStdString("The log \"" + missing + "\" cannot be opened: "));
    QVERIFY(!program.window->OpenCommandLineLog());
    QVERIFY(*said);
    QVERIFY(ModeWindowGone(program));
  }
};

}  // namespace pellora::test

QTEST_MAIN(pellora::test::ModeWindowTests)
#include "mode_window_test.moc"
