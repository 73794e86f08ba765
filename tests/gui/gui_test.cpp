// The windows of the desktop program, driven as a person would: buttons clicked by their labels,
// modal windows answered from timers, on the offscreen platform.

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <atomic>
#include <chrono>
#include <thread>

#include "app/startup.hpp"
#include "basic_search.hpp"
#include "drive_panel.hpp"
#include "error_report_dlg.hpp"
#include "file_list_model.hpp"
#include "find_in_list.hpp"
#include "gui_driver.hpp"
#include "range_fields.hpp"
#include "recognition/lost_partition_search.hpp"
#include "recoverylog/log_messages.hpp"
#include "result_tree_model.hpp"
#include "save_dialogs.hpp"
#include "scan_card.hpp"
#include "scan_progress.hpp"
#include "storage/device_path.hpp"
#include "support/cli_runner.hpp"
#include "support/faulty_source.hpp"
#include "support/recording_launcher.hpp"
#include "support/temp_dir.hpp"

namespace pellora::test {
namespace {

using gui::CBasicSearch;
using gui::CResultTreeModel;

// The titles of an item's children in the result tree.
QStringList ChildTitles(const ResultTree& tree, ItemId item) {
  QStringList titles;
  for (ItemId child : tree.Children(item)) titles << QString::fromStdString(tree.Title(child));
  return titles;
}

// "Scan Card" clicked in the main window, Start in its window, and the scan waited for to its end.
gui::CScanCard* ScannedCard(GuiProgram& program) {
  program.window->show();
  ButtonOf(program.window.get(), "Scan Card")->click();
  auto* window = qobject_cast<gui::CScanCard*>(OpenModeWindow(program, ""));
  if (window == nullptr) return nullptr;
  ButtonOf(window, "Start")->click();
  const bool ended =
      QTest::qWaitFor([&] { return !program.app.search.Running() && ButtonOf(window, "Start")->isEnabled(); }, 60000);
  return ended ? window : nullptr;
}

// Clicks "Basic" in the main window and waits for its window with the drives listed.
CBasicSearch* OpenBasic(GuiProgram& program) { return qobject_cast<CBasicSearch*>(OpenModeWindow(program, "Basic")); }

// The Basic window on the held card, its search started and held at a read.
CBasicSearch* HeldSearch(HeldCardProgram& card) {
  CBasicSearch* window = OpenBasic(card.program);
  if (window == nullptr) return nullptr;
  card.held.Arm();
  ButtonOf(window, "Start")->click();
  return QTest::qWaitFor([&] { return card.held.Holding(); }, 20000) ? window : nullptr;
}

bool SearchEnded(GuiProgram& program, CBasicSearch* window) {
  return !program.app.search.Running() && ButtonOf(window, "Start")->isEnabled();
}

}  // namespace

class GuiTests : public QObject {
  Q_OBJECT

 private slots:
  // Main window -> Basic -> the card's partition -> Start -> tick DCIM -> Save Data -> destination
  // -> counting -> saving -> completion; the files are those the command line saves.
  void APersonRecoversDcimFromTheSampleCard() {
    TempDir dir;
    GuiProgram program(SampleCard());
    CBasicSearch* window = OpenBasic(program);
    QVERIFY(window != nullptr);
    QVERIFY(window->Drives().Tree()->currentItem()->text(0).startsWith("Partition - 1"));

    auto end_shown = ExpectMessage("Recovery is completed in Basic Search Mode");
    ButtonOf(window, "Start")->click();
    QTRY_VERIFY_WITH_TIMEOUT(SearchEnded(program, window) && *end_shown, 60000);

    const ResultTree& tree = program.app.results.tree;
    const ItemId root = tree.FirstItem();
    QCOMPARE(QString::fromStdString(tree.Title(root)), QString("Root"));
    const QStringList top = ChildTitles(tree, root);
    QVERIFY2(top.contains("DCIM") && top.contains("Trip 2025") && top.contains("ZYD_Miscellaneous"),
             qPrintable(top.join(", ")));
    const ItemId dcim = ChildTitled(tree, root, "DCIM");
    QVERIFY(ChildTitles(tree, dcim).contains("DIR2"));  // the folder whose entry is lost

    // The selected root lists its folders; DCIM lists its two folders.
    window->ResultView().setCurrentIndex(window->ResultModel().IndexOf(dcim));
    QTRY_COMPARE(window->FileModel().rowCount(), 2);
    QVERIFY(window->FileView().isColumnHidden(gui::CFileListModel::kTreeItem));
    QVERIFY(!window->FileView().isColumnHidden(gui::CFileListModel::kSize));

    // A double-click on a photo opens a copy of it in the temporary folder with the desktop's viewer.
    const ItemId photos = ChildTitled(tree, dcim, "100PELLO");
    window->ResultView().setCurrentIndex(window->ResultModel().IndexOf(photos));
    QTRY_COMPARE(window->FileModel().rowCount(), 10);
    QModelIndex photo;
    for (int row = 0; row < 10; ++row) {
      const QModelIndex name = window->FileView().model()->index(row, gui::CFileListModel::kName);
      if (name.data().toString() == "IMG_0001.JPG") photo = name;
    }
    QVERIFY(photo.isValid());
    emit window->FileView().doubleClicked(photo);
    const auto& opened = std::static_pointer_cast<RecordingLauncher>(program.app.launcher)->runs;
    QCOMPARE(opened.size(), std::size_t{1});
    const std::filesystem::path copy = opened.front().at(1);
    QCOMPARE(QString::fromStdString(copy.filename().string()), QString("ZYDC1.JPG"));
    QVERIFY(ReadFile(copy) == ReadFile(SampleCardFiles() / "DCIM/100PELLO/IMG_0001.JPG"));
    std::filesystem::remove(copy);

    // Tick DCIM through the model, as a click on its box does; Root becomes partly checked.
    QVERIFY(window->ResultModel().setData(window->ResultModel().IndexOf(dcim), Qt::Checked, Qt::CheckStateRole));
    QCOMPARE(window->ResultModel().data(window->ResultModel().IndexOf(root), Qt::CheckStateRole).toInt(),
             static_cast<int>(Qt::PartiallyChecked));

    const std::filesystem::path saved = dir / "gui";
    bool counted_or_saving = false;
    bool completed = false;
    WhenModal(ModalNamed("Save As"), [&](QWidget* destination) {
      destination->findChild<QLineEdit*>("destination")->setText(QString::fromStdString(saved.string()));
      WhenModal(MessageSaying("Recovered data has been saved successfully."), [&](QWidget* box) {
        counted_or_saving =
            QApplication::topLevelWidgets().count() > 0 && window->findChild<gui::CSavingDlg*>() != nullptr;
        completed = true;
        ButtonOf(box, "OK")->click();
      });
      ButtonOf(destination, "OK")->click();
    });
    ButtonOf(window, "Save Data")->click();
    QTRY_VERIFY_WITH_TIMEOUT(completed && !program.app.saving.Running(), 60000);
    QVERIFY(counted_or_saving);
    QCOMPARE(program.app.save.end, SaveEnd::kCompleted);

    const std::filesystem::path by_cli = dir / "cli";
    const CliResult cli = RunCli({"--image", SampleCard().string(), "basic", "--drive", "disk:0", "--partition", "1",
                                  "--save", by_cli.string(), "--select", "DCIM"});
    QVERIFY2(cli.exit_code == 0, cli.err.c_str());
    const auto gui_files = FolderContents(saved);
    QVERIFY(gui_files.contains("DCIM/100PELLO/IMG_0001.JPG"));
    QVERIFY(gui_files.contains("DCIM/DIR2/IMG_0101.JPG"));
    QVERIFY(gui_files == FolderContents(by_cli));
  }

  // Main window -> "Scan Card" -> Start -> "Save Data" -> destination -> OK: five clicks and no
  // question about modes or file systems; what the window saves is what `scan --save` saves by name.
  void APersonScansTheCardAndRecoversEverythingInFiveClicks() {
    TempDir dir;
    GuiProgram program(SampleCard());
    int clicks = 0;
    const auto click = [&](QAbstractButton* button) {
      ++clicks;
      button->click();
    };
    program.window->show();
    click(ButtonOf(program.window.get(), "Scan Card"));
    auto* window = qobject_cast<gui::CScanCard*>(OpenModeWindow(program, ""));
    QVERIFY(window != nullptr);
    click(ButtonOf(window, "Start"));
    QTRY_VERIFY_WITH_TIMEOUT(!program.app.search.Running() && ButtonOf(window, "Start")->isEnabled(), 60000);
    QVERIFY(window->Found() != nullptr);
    QCOMPARE(window->Found()->counts.photos, 13u);
    QVERIFY2(window->Progress().Hint().text().startsWith("13 photos, 1 video, 4 documents"),
             qPrintable(window->Progress().Hint().text()));
    const ResultTree& tree = program.app.results.tree;
    QVERIFY(ChildTitles(tree, tree.FirstItem()).contains("DCIM"));

    const std::filesystem::path saved = dir / "gui";
    // Everything the scan found by name is ticked for saving already.
    QVERIFY(PressSaveData(program, window, saved, click));
    QCOMPARE(clicks, 5);

    const std::filesystem::path by_cli = dir / "cli";
    std::filesystem::create_directories(by_cli);
    const CliResult cli =
        RunCli({"--image", SampleCard().string(), "scan", "--drive", "disk:0", "--save", by_cli.string()});
    QVERIFY2(cli.exit_code == 0, cli.err.c_str());
    std::filesystem::path card_folder;
    for (const auto& entry : std::filesystem::directory_iterator(by_cli)) card_folder = entry.path();
    const auto gui_files = FolderContents(saved);
    QVERIFY(gui_files.contains("DCIM/100PELLO/IMG_0001.JPG"));
    QVERIFY(gui_files == FolderContents(card_folder));
  }

  // A card with no file system: everything comes back by content, into the scan's own folder until
  // saved. Back asks before it drops them; No keeps the window and the files.
  void BackAsksBeforeTheFilesFoundByContentAreDropped() {
    GuiProgram program(std::filesystem::path(PELLORA_CARVING_FIXTURES) / "formats.img");
    auto* window = ScannedCard(program);
    QVERIFY(window != nullptr);
    QVERIFY(window->Found() != nullptr && !window->Found()->carved.empty());
    bool asked = false;
    WhenModal(MessageSaying("not saved yet"), [&](QWidget* box) {
      asked = true;
      ButtonOf(box, "No")->click();
    });
    ButtonOf(window, "Back")->click();
    QTRY_VERIFY(asked);
    QVERIFY(window->isVisible());
    QVERIFY(std::filesystem::exists(window->Found()->carved.front().record.path));
    window->CloseWithoutAsking();
  }

  // Save Log keeps the scan's whole result (the files found by name of every part, those found by
  // content); Load Log in a new window shows it again without scanning, and its files found by
  // content are the scan's, byte for byte.
  void ScanCardSavesItsWholeResultAsALogAndLoadsItBack() {
    TempDir dir;
    const std::filesystem::path card = std::filesystem::path(PELLORA_CARVING_FIXTURES) / "fragments-fat32.img";
    const std::filesystem::path log = dir / "scan.DMC";
    std::vector<std::pair<std::string, std::string>> scanned;  // each file found by content: type and bytes
    std::size_t named = 0;
    {
      GuiProgram program(card);
      auto* window = ScannedCard(program);
      QVERIFY(window != nullptr);
      QVERIFY(window->Found() != nullptr && !window->Found()->carved.empty());
      for (const ScanCarvedFile& file : window->Found()->carved)
        scanned.emplace_back(file.record.type_name, ReadFile(file.record.path));
      named = window->Found()->named.size();
      ChooseFile("Save Log", log);
      auto saved = ExpectMessage(QString::fromUtf8(kLogSaved.data()));
      ButtonOf(window, "Save Log")->click();
      QTRY_VERIFY_WITH_TIMEOUT(*saved, 20000);
      QVERIFY(window->LogSaved());
      window->CloseWithoutAsking();
    }

    GuiProgram program(card);
    program.window->show();
    ButtonOf(program.window.get(), "Scan Card")->click();
    auto* window = qobject_cast<gui::CScanCard*>(OpenModeWindow(program, ""));
    QVERIFY(window != nullptr);
    ChooseFile("Load Log", log);
    ButtonOf(window, "Load Log")->click();
    QTRY_VERIFY_WITH_TIMEOUT(
        window->Found() != nullptr && !program.app.search.Running() && ButtonOf(window, "Start")->isEnabled(), 60000);
    QCOMPARE(window->Found()->named.size(), named);
    std::vector<std::pair<std::string, std::string>> loaded;
    for (const ScanCarvedFile& file : window->Found()->carved)
      loaded.emplace_back(file.record.type_name, ReadFile(file.record.path));
    QVERIFY(loaded == scanned);
    QVERIFY(window->LogSaved());
    window->CloseWithoutAsking();
  }

  // A card that ends early (an interrupted copy) with two unreadable sectors in a photo: the save
  // ends in a window that names every file not saved whole and why, and never says "saved
  // successfully".
  void APartialSaveNamesEveryFileNotSavedWhole() {
    TempDir dir;
    GuiProgram program;
    constexpr std::uint64_t kPartition = 8192;  // the sample card's FAT32 partition
    auto bytes = SampleCardBytes();
    bytes->resize((kPartition + 2200) * 512);  // IMG_0003.JPG starts at 2196: it and those after are cut
    auto plan = std::make_shared<FaultPlan>();
    plan->bad_sectors = {{kPartition + 1304, kPartition + 1306}};  // inside IMG_0001.JPG
    AddFaultyDevice(program.app.devices, "\\\\.\\PhysicalDrive0", bytes, plan);
    CBasicSearch* window = OpenBasic(program);
    QVERIFY(window != nullptr);
    auto end_shown = ExpectMessage("Recovery is completed in Basic Search Mode");
    ButtonOf(window, "Start")->click();
    QTRY_VERIFY_WITH_TIMEOUT(SearchEnded(program, window) && *end_shown, 60000);
    const ResultTree& tree = program.app.results.tree;
    const ItemId dcim = ChildTitled(tree, tree.FirstItem(), "DCIM");
    QVERIFY(window->ResultModel().setData(window->ResultModel().IndexOf(dcim), Qt::Checked, Qt::CheckStateRole));

    auto success = std::make_shared<bool>(false);
    WhenModal(MessageSaying("saved successfully"), [success](QWidget* box) {
      *success = true;
      ButtonOf(box, "OK")->click();
    });
    std::map<QString, std::pair<QString, QString>> listed;  // file name -> state, why
    QString counts;
    WhenModal(ModalNamed("Save As"), [&](QWidget* destination) {
      destination->findChild<QLineEdit*>("destination")->setText(QString::fromStdString((dir / "saved").string()));
      WhenModal(ModalNamed("CSaveEndDlg"), [&](QWidget* end) {
        counts = end->findChild<QLabel*>("counts")->text();
        for (QTreeWidgetItemIterator it(end->findChild<QTreeWidget*>("unsaved")); *it; ++it)
          listed[QString::fromStdString(std::filesystem::path((*it)->text(0).toStdString()).filename().string())] = {
              (*it)->text(1), (*it)->text(2)};
        ButtonOf(end, "OK")->click();
      });
      ButtonOf(destination, "OK")->click();
    });
    ButtonOf(window, "Save Data")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!listed.empty() && !program.app.saving.Running(), 60000);
    QTest::qWait(100);
    QVERIFY(!*success);
    QCOMPARE(listed["IMG_0001.JPG"].first, QString("damaged"));
    QVERIFY2(listed["IMG_0001.JPG"].second.contains("1024 unreadable bytes"),
             qPrintable(listed["IMG_0001.JPG"].second));
    QVERIFY(!listed.contains("IMG_0002.JPG"));
    // A cut file is listed where it was set aside ("NAME (incomplete).EXT"), or under its name when
    // nothing of it was written and it is gone.
    for (const char* name : {"IMG_0003", "IMG_0004", "MVI_0007"}) {
      const QString cut(name);
      const QString extension = cut.startsWith("MVI") ? ".AVI" : ".JPG";
      const QString aside = cut + " (incomplete)" + extension;
      const auto& line = listed.contains(aside) ? listed[aside] : listed[cut + extension];
      QCOMPARE(line.first, QString("incomplete"));
      QVERIFY2(line.second.contains("bytes written"), qPrintable(line.second));
      QVERIFY(!std::filesystem::exists(dir / "saved/DCIM/100PELLO" / (cut + extension).toStdString()));
    }
    QVERIFY2(counts.contains("Saved whole: 1 of 10 files") && counts.contains("Damaged: 1"), qPrintable(counts));
  }

  // "Stop" asks first: No leaves the scan running, Yes stops it and shows what was found.
  void StopDuringAScanIsAskedFirst() {
    TempDir dir;
    HeldCardProgram card;
    GuiProgram& program = card.program;
    HeldReads& held = card.held;
    CBasicSearch* window = OpenBasic(program);
    QVERIFY(window != nullptr);

    auto stopped_message = ExpectMessage("Recovery is stopped in Basic Search Mode");
    QVERIFY(StopIsAskedFirst(program, window, "Stop", held));
    QTRY_VERIFY_WITH_TIMEOUT(SearchEnded(program, window) && *stopped_message, 60000);
    QVERIFY(program.app.stopped);
  }

  // A window closed while its search ends, then opened again: what the search it gave up found is
  // never installed and its end message never shown, in the old window or the new one.
  void AWindowClosedWhileItsSearchEndsLeavesTheNextOneAlone() {
    HeldCardProgram card;
    GuiProgram& program = card.program;
    CBasicSearch* window = HeldSearch(card);
    QVERIFY(window != nullptr);
    // Watched no longer than this test runs: a watcher left behind would answer the next test's message.
    auto end_message = std::make_shared<bool>(false);
    WhenModal(
        MessageSaying("Recovery is"),
        [end_message](QWidget* box) {
          *end_message = true;
          ButtonOf(box, "OK")->click();
        },
        3000);
    // The search goes on towards its end while the window closes.
    card.held.Release();
    window->CloseWithoutAsking();
    QTRY_VERIFY(program.window->ModeWindow() == nullptr);
    QVERIFY(!program.app.search.Running());
    QVERIFY(program.app.results.tree.Empty());
    QVERIFY(!program.app.stopped);

    CBasicSearch* again = OpenBasic(program);
    QVERIFY(again != nullptr);
    QTest::qWait(300);
    QVERIFY(!*end_message);
    QVERIFY(program.app.results.tree.Empty());
    QVERIFY(ButtonOf(again, "Start")->isEnabled());
    QVERIFY(!ButtonOf(again, "Stop")->isEnabled());
  }

  // A worker's replace question is a window on the GUI thread; "Rename" saves beside the file.
  void AWorkersReplaceQuestionIsAnsweredInItsWindow() {
    TempDir dir;
    GuiProgram program(SampleCard());
    const std::filesystem::path existing = dir / "IMG_0001.JPG";
    WriteFile(existing, "already here");
    ReplaceAnswer answer;
    std::thread worker(
        [&] { answer = program.ui.AskReplace(existing.string(), (dir / "IMG_0001_zy_0.JPG").string()); });
    bool asked = false;
    WhenModal(ModalNamed("Replace File Confirmation"), [&](QWidget* replace) {
      asked = replace->findChild<QLineEdit*>("New File :")->text().endsWith("IMG_0001_zy_0.JPG");
      replace->findChild<QCheckBox*>(QString::fromUtf8(kReplaceApplyAll.data()))->setChecked(true);
      ButtonOf(replace, "Rename")->click();
    });
    QTRY_VERIFY(asked);
    worker.join();
    QCOMPARE(static_cast<int>(answer.choice), static_cast<int>(ReplaceChoice::kRename));
    QVERIFY(answer.apply_to_all);
  }

  // A window that goes away releases the worker waiting on its question with the cancel answer,
  // so joining the worker never waits on a window nobody will answer.
  void ReleasingQuestionsFreesAWaitingWorker() {
    GuiProgram program(SampleCard());
    std::atomic<bool> answered{false};
    bool answer = true;
    std::thread worker([&] {
      answer = program.ui.AskYesNo("Do you want to stop saving?", true);
      answered = true;
    });
    bool released = false;
    WhenModal(MessageSaying("Do you want to stop saving?"), [&](QWidget*) {
      program.ui.ReleaseQuestions();
      released = true;
    });
    QTRY_VERIFY(released);
    worker.join();
    QVERIFY(answered);
    QVERIFY(!answer);
    QTRY_VERIFY(QApplication::activeModalWidget() == nullptr);
    program.ui.Rearm();
  }

  // A failing operation raises the report window with its code; "Copy Information" copies the body.
  void AFailureShowsTheErrorReport() {
    GuiProgram program(SampleCard());
    bool shown = false;
    WhenModal(ModalNamed("CErrorReportDlg"), [&](QWidget* report) {
      shown = report->findChild<QLabel*>("headline")->text().contains("0x006A_OF_M");
      WhenModal(MessageSaying("Information has been copied successfully."),
                [](QWidget* box) { ButtonOf(box, "OK")->click(); });
      ButtonOf(report, "Copy Information")->click();
      ButtonOf(report, "OK")->click();
    });
    std::thread worker([&] {
      program.app.reporter.Guarded("Trying to open selected recovered file...", "OF", "6A",
                                   [] { throw std::runtime_error("the copy could not be written"); });
    });
    QTRY_VERIFY(shown);
    worker.join();
    QVERIFY(QApplication::clipboard()->text().contains("Trying to open selected recovered file"));
  }

  // With no drive the no-device window is shown; an image attached then is found by its search.
  void TheNoDeviceWindowFindsAnImageAttachedLater() {
    GuiProgram program;
    bool found = false;
    WhenModal(ModalNamed("CNoDeviceDlg"), [&](QWidget* no_device) {
      program.app.devices.AttachDiskImage(SampleCard());
      ButtonOf(no_device, "Search for drive...")->click();
      found = true;
    });
    program.window->show();
    ButtonOf(program.window.get(), "Basic")->click();
    QTRY_VERIFY_WITH_TIMEOUT(found, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(
        program.window->ModeWindow() != nullptr && QApplication::activeModalWidget() == program.window->ModeWindow(),
        20000);
    QVERIFY(program.window->ModeWindow()->Drives().HasDrives());
  }

  // "Search More Partitions" on a disk whose table lost its partition finds it and lists it.
  void SearchMorePartitionsListsTheLostPartition() {
    GuiProgram program(PartitionFixture("lost-63.img"));
    CBasicSearch* window = OpenBasic(program);
    QVERIFY(window != nullptr);
    QTreeWidget* drives = window->Drives().Tree();
    for (QTreeWidgetItemIterator it(drives); *it; ++it)
      if ((*it)->text(0).startsWith("Disk0")) drives->setCurrentItem(*it);
    QVERIFY(drives->currentItem()->text(0).startsWith("Disk0"));

    WhenModal(ModalNamed(QString::fromUtf8(kSearchMoreTitle.data())),
              [](QWidget* choose) { ButtonOf(choose, "Continue")->click(); });
    auto reported = ExpectMessage("Found 1 more partitions in selected Disk");
    ButtonOf(window, "Search More Partitions")->click();
    QTRY_VERIFY_WITH_TIMEOUT(*reported && !program.app.search.Running(), 60000);
    bool listed = false;
    for (QTreeWidgetItemIterator it(drives); *it; ++it) listed |= (*it)->text(0).startsWith("Partition - 1");
    QVERIFY(listed);
  }

  // A search started on a whole disk asks first; "OK, Go Back" starts nothing.
  void AWholeDiskIsSearchedOnlyWhenThePersonSaysSo() {
    GuiProgram program(SampleCard());
    CBasicSearch* window = OpenBasic(program);
    QVERIFY(window != nullptr);
    QTreeWidget* drives = window->Drives().Tree();
    for (QTreeWidgetItemIterator it(drives); *it; ++it)
      if ((*it)->text(0).startsWith("Disk0")) drives->setCurrentItem(*it);
    bool asked = false;
    WhenModal(MessageSaying("Please select the Partition to start searching"), [&](QWidget* box) {
      asked = box->windowTitle() == "Pellora";
      ButtonOf(box, QString::fromUtf8(kWholeDiskGoBack.data()))->click();
    });
    ButtonOf(window, "Start")->click();
    QTRY_VERIFY(asked);
    QVERIFY(!program.app.search.Running());
    QVERIFY(program.app.results.tree.Empty());
  }

  // Start-up stops at a missing definition file, saying which error it met.
  void AMissingDefinitionFileEndsTheStart() {
    TempDir empty;
    gui::CQtUi ui;
    Program app(ui);
    auto said = ExpectMessage("Couldn't open source file: ");
    QVERIFY(!StartUp(app, empty.Path(), {}));
    QVERIFY(*said);
  }

  // Closing the main window asks first; No keeps it open.
  void ClosingTheMainWindowAsksFirst() {
    GuiProgram program(SampleCard());
    program.window->show();
    WhenModal(MessageSaying("Do you want to exit from Pellora?"), [](QWidget* box) { ButtonOf(box, "No")->click(); });
    program.window->close();
    QVERIFY(program.window->isVisible());
    bool reviewed = false;
    WhenModal(MessageSaying("Do you want to exit from Pellora?"), [&](QWidget* box) {
      WhenModal(ModalNamed("Review"), [&](QWidget* review) {
        reviewed = true;
        ButtonOf(review, "OK")->click();
      });
      ButtonOf(box, "Yes")->click();
    });
    program.window->close();
    QVERIFY(reviewed);
    QVERIFY(!program.window->isVisible());
  }

  // "Find Next" reads the result's folders behind the please-wait window; its "Stop" ends the
  // finding with nothing found, and the window goes on as before.
  void FindInListStopsWhenAsked() {
    HeldCardProgram card;
    GuiProgram& program = card.program;
    CBasicSearch* window = OpenBasic(program);
    QVERIFY(window != nullptr);
    auto end_shown = ExpectMessage("Recovery is completed in Basic Search Mode");
    ButtonOf(window, "Start")->click();
    QTRY_VERIFY_WITH_TIMEOUT(SearchEnded(program, window) && *end_shown, 60000);
    ButtonOf(window, "Find in List")->click();
    auto* find = window->findChild<gui::CFindInList*>();
    QVERIFY(find != nullptr);
    find->findChild<QLineEdit*>("find what")->setText("no such photo");

    card.held.Arm();
    bool held_when_stopped = false;
    WhenModal(ModalNamed("CPleaseWaitDlg"), [&](QWidget* wait) {
      held_when_stopped = QTest::qWaitFor([&] { return card.held.Holding(); }, 20000);
      ButtonOf(wait, "Stop")->click();
      card.held.Release();
    });
    QVERIFY(!find->FindNext());
    QVERIFY(held_when_stopped);
    QVERIFY(ButtonOf(window, "Start")->isEnabled());
    find->findChild<QLineEdit*>("find what")->setText("IMG_0002");
    QVERIFY(find->FindNext());
  }

  // Closing the main window during a scan: after Yes to exiting and Yes to stopping, the scan stops,
  // its end and the log question are shown, and the program exits with no second close.
  void ClosingTheMainWindowDuringAScanStopsItThenExits() {
    HeldCardProgram card;
    GuiProgram& program = card.program;
    QVERIFY(HeldSearch(card) != nullptr);

    auto stopped = ExpectMessage("Recovery is stopped in Basic Search Mode");
    bool asked_log = false;
    bool reviewed = false;
    WhenModal(MessageSaying("Do you want to save the Recovery scanning Log"), [&](QWidget* box) {
      asked_log = true;
      ButtonOf(box, "No")->click();
    });
    WhenModal(ModalNamed("Review"), [&](QWidget* review) {
      reviewed = true;
      ButtonOf(review, "OK")->click();
    });
    WhenModal(MessageSaying("Do you want to exit from Pellora?"), [&](QWidget* box) {
      WhenModal(MessageSaying("Do you want to stop searching?"), [&](QWidget* stop) {
        ButtonOf(stop, "Yes")->click();
        card.held.Release();
      });
      ButtonOf(box, "Yes")->click();
    });
    program.window->close();
    QTRY_VERIFY_WITH_TIMEOUT(!program.window->isVisible(), 60000);
    QVERIFY(*stopped);
    QVERIFY(asked_log);
    QVERIFY(reviewed);
    QVERIFY(!program.app.search.Running());
  }

  // The result tree model keeps Qt's model rules through a search and a change of check states.
  void TheResultTreeModelKeepsTheModelRules() {
    ResultTree tree;
    gui::CResultTreeModel model(tree);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    const ItemId root = tree.Insert(kNoItem, "Root", kRootImage);
    const ItemId a = tree.Insert(root, "A", kFolderImage);
    tree.Insert(a, "A1", kFolderImage);
    const ItemId b = tree.Insert(root, "B", kFolderImage);
    for (int n = 0; n < 50; ++n) tree.Insert(b, "B" + std::to_string(n), kFolderImage);
    model.Reset();
    QCOMPARE(model.rowCount(), 1);
    const QModelIndex b_index = model.IndexOf(b);
    QCOMPARE(b_index.row(), 1);
    QCOMPARE(model.rowCount(b_index), 50);
    QCOMPARE(model.parent(model.index(49, 0, b_index)), b_index);
    QVERIFY(model.setData(b_index, Qt::Checked, Qt::CheckStateRole));
    QCOMPARE(model.data(model.index(0, 0), Qt::CheckStateRole).toInt(), static_cast<int>(Qt::PartiallyChecked));
    QCOMPARE(model.data(model.index(7, 0, b_index), Qt::CheckStateRole).toInt(), static_cast<int>(Qt::Checked));
    tree.Clear();
    model.Reset();
    QCOMPARE(model.rowCount(), 0);
  }

  // The file list sorts on the column clicked, folders always first, dates by the calendar.
  void TheFileListSortsFoldersFirstAndDatesByTheCalendar() {
    const auto line = [](std::string name, std::string type, std::uint64_t size, std::string date) {
      FileListRow row;
      row.name = std::move(name);
      row.folder = type == "FOLDER";
      row.type = std::move(type);
      row.size = size;
      row.date = std::move(date);
      return row;
    };
    gui::CFileListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.SetRows({line("b.jpg", "JPEG", 30, "01-MAR-2014"), line("Trip", "FOLDER", 0, "09-DEC-2026"),
                   line("a.jpg", "JPEG", 10, "28-FEB-2014"), line("c.mov", "MOV", 20, "05-JAN-2015"),
                   line("Album", "FOLDER", 0, "01-JAN-2000")});
    const auto names = [&model] {
      QStringList shown;
      for (int row = 0; row < model.rowCount(); ++row) shown << model.index(row, 0).data().toString();
      return shown;
    };
    QCOMPARE(names(), (QStringList{"Album", "Trip", "a.jpg", "b.jpg", "c.mov"}));
    model.sort(gui::CFileListModel::kDate);
    QCOMPARE(names(), (QStringList{"Album", "Trip", "a.jpg", "b.jpg", "c.mov"}));
    model.sort(gui::CFileListModel::kDate, Qt::DescendingOrder);
    QCOMPARE(names(), (QStringList{"Trip", "Album", "c.mov", "b.jpg", "a.jpg"}));
    model.sort(gui::CFileListModel::kSize);
    QCOMPARE(names(), (QStringList{"Trip", "Album", "a.jpg", "c.mov", "b.jpg"}));
  }

  // The range fields show the selected item's sectors, give back what is typed (an emptied field is
  // no value, so the window's check can ask for it) and follow the slider's handles.
  void TheRangeFieldsFollowTheDriveTheFieldsAndTheSlider() {
    DriveListing listing;
    const int disk = listing.tree.Add(listing.tree.EnsureGroup("Physical Drives"), DriveItemKind::kDisk, "Disk1");
    DriveInfo card;
    card.device_path = PhysicalDrivePath(1);
    card.total_sectors = 1'000'000'000'000;
    listing.tree.Item(disk).info = card;
    gui::CRangeFields fields;
    fields.resize(400, 60);
    fields.show();
    fields.ShowItem(listing, disk);
    QCOMPARE(fields.EndField().text(), QString("1000000000000"));

    QTest::keyClicks(&fields.StartField(), "5");  // appended: 05
    SearchSelectionRequest request = fields.Request();
    QCOMPARE(request.device_path, PhysicalDrivePath(1));
    QCOMPARE(request.range->start, std::optional<std::uint64_t>(5));
    fields.EndField().clear();
    QTest::keyClicks(&fields.EndField(), "x");  // refused by the field
    QVERIFY(!fields.Request().range->end);

    auto* slider = fields.findChild<gui::CRangeSlider*>("Range");
    QVERIFY(slider != nullptr);
    QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(slider->width() / 2, slider->height() / 2));
    request = fields.Request();
    QCOMPARE(request.range->start, std::optional<std::uint64_t>(0));
    QVERIFY(request.range->end > 400'000'000'000u && request.range->end < 600'000'000'000u);

    fields.ShowItem(listing, listing.tree.Top());
    QVERIFY(fields.Request().device_path.empty());
    QVERIFY(fields.StartField().text().isEmpty());
  }
};

}  // namespace pellora::test

QTEST_MAIN(pellora::test::GuiTests)
#include "gui_test.moc"
