// What a person does with the results of a search window: opening a file with no program set up
// for it (the same message in every window), finding a file in any folder of the result, keeping
// the original dates when saving, and saving files picked in the file list.

#include <QCheckBox>
#include <QCryptographicHash>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QUrl>

#include <sys/stat.h>
#include <chrono>
#include <filesystem>
#include <set>

#include "basic_search.hpp"
#include "carving_window.hpp"
#include "desktop_launcher.hpp"
#include "file_list_model.hpp"
#include "find_in_list.hpp"
#include "gui_driver.hpp"
#include "result_panel.hpp"
#include "result_tree_model.hpp"
#include "save/start_save.hpp"
#include "support/exfat_image.hpp"
#include "support/fls_oracle.hpp"
#include "support/temp_dir.hpp"

namespace pellora::test {
namespace {

const QString kNoProgram = "No program is set up to open";

// Opens are answered by a desktop that has no program for anything.
std::shared_ptr<std::vector<QUrl>> NoProgramForAnything(GuiProgram& program) {
  auto asked = std::make_shared<std::vector<QUrl>>();
  program.app.launcher = std::make_shared<gui::CDesktopLauncher>(program.ui, [asked](const QUrl& url) {
    asked->push_back(url);
    return false;
  });
  return asked;
}

// Basic -> Start on the card's partition -> the end message answered.
gui::CSearchWindow* SearchedBasic(GuiProgram& program) {
  gui::CSearchWindow* window = OpenModeWindow(program, "Basic");
  if (window == nullptr) return nullptr;
  auto end_shown = ExpectMessage("Recovery is completed in Basic Search Mode");
  ButtonOf(window, "Start")->click();
  const bool ended = QTest::qWaitFor(
      [&] { return *end_shown && !program.app.search.Running() && ButtonOf(window, "Start")->isEnabled(); }, 60000);
  return ended ? window : nullptr;
}

QString CurrentFolder(gui::CSearchWindow* window, GuiProgram& program) {
  const ItemId item = gui::CResultTreeModel::ItemOf(window->ResultView().currentIndex());
  return item == kNoItem ? QString() : QString::fromStdString(program.app.results.tree.Title(item));
}

QString CurrentLine(gui::CSearchWindow* window) {
  const QModelIndex current = window->FileView().currentIndex();
  if (!current.isValid()) return {};
  return window->FileView().model()->index(current.row(), gui::CFileListModel::kName).data().toString();
}

}  // namespace

class ResultWindowTests : public QObject {
  Q_OBJECT

 private slots:
  // A file opened from Basic Search (copied on a worker, opened from there) and the folder of a
  // Photo Search both say so when no program opens them, with the same words.
  void OpeningWithNoProgramSaysSoInEveryWindow() {
    {
      GuiProgram program(SampleCard());
      const auto asked = NoProgramForAnything(program);
      gui::CSearchWindow* window = SearchedBasic(program);
      QVERIFY(window != nullptr);
      const ResultTree& tree = program.app.results.tree;
      const ItemId photos = ChildTitled(tree, ChildTitled(tree, tree.FirstItem(), "DCIM"), "100PELLO");
      window->ResultView().setCurrentIndex(window->ResultModel().IndexOf(photos));
      QTRY_VERIFY(window->FileModel().rowCount() > 0);
      QModelIndex photo;
      for (int row = 0; row < window->FileModel().rowCount(); ++row) {
        const QModelIndex name = window->FileView().model()->index(row, gui::CFileListModel::kName);
        if (name.data().toString() == "IMG_0001.JPG") photo = name;
      }
      QVERIFY(photo.isValid());
      auto told = ExpectMessage(kNoProgram);
      emit window->FileView().doubleClicked(photo);
      QTRY_VERIFY_WITH_TIMEOUT(*told, 20000);
      QCOMPARE(asked->size(), std::size_t{1});
      QVERIFY(asked->front().isLocalFile());
      QCOMPARE(asked->front().fileName(), QString("ZYDC1.JPG"));
    }
    {
      TempDir dir;
      std::filesystem::create_directories(dir / "Pellora");
      GuiProgram program(SampleCard());
      const auto asked = NoProgramForAnything(program);
      program.window->show();
      ButtonOf(program.window.get(), "Photo")->click();
      gui::CCarvingWindow* window = nullptr;
      QTRY_VERIFY((window = program.window->CarvingWindow()) != nullptr && window->isVisible());
      window->findChild<QLineEdit*>("destination")->setText(QString::fromStdString(dir.Path().string()));
      auto told = ExpectMessage(kNoProgram);
      ButtonOf(window, "Open Containing Folder")->click();
      QTRY_VERIFY_WITH_TIMEOUT(*told, 20000);
      QCOMPARE(asked->size(), std::size_t{1});
      QCOMPARE(asked->front().toLocalFile(), QString::fromStdString((dir / "Pellora").string()));
    }
  }

  // "Find Next" reaches files in folders other than the one listed, selects the folder and the
  // file, goes on after it, and comes round to the first again; a name found nowhere says so.
  void FindInListSearchesEveryFolder() {
    GuiProgram program(SampleCard());
    gui::CSearchWindow* window = SearchedBasic(program);
    QVERIFY(window != nullptr);
    QTRY_COMPARE(CurrentFolder(window, program), QString("Root"));
    ButtonOf(window, "Find in List")->click();
    auto* find = window->findChild<gui::CFindInList*>();
    QVERIFY(find != nullptr);
    auto* what = find->findChild<QLineEdit*>("find what");

    // The lost folder of DCIM holds IMG_0101 and IMG_0102.
    const ResultTree& tree = program.app.results.tree;
    const ItemId dcim = ChildTitled(tree, tree.FirstItem(), "DCIM");
    what->setText("img_010");
    QVERIFY(find->FindNext());
    const QString lost = CurrentFolder(window, program);
    QVERIFY2(lost.startsWith("DIR"), qPrintable(lost));
    QCOMPARE(tree.Parent(gui::CResultTreeModel::ItemOf(window->ResultView().currentIndex())), dcim);
    QCOMPARE(CurrentLine(window), QString("IMG_0101.JPG"));
    QVERIFY(find->FindNext());
    QCOMPARE(CurrentLine(window), QString("IMG_0102.JPG"));
    QVERIFY(find->FindNext());  // round the whole tree to the first again
    QCOMPARE(CurrentFolder(window, program), lost);
    QCOMPARE(CurrentLine(window), QString("IMG_0101.JPG"));

    // A deleted folder elsewhere, and a name that is in no folder.
    what->setText("SUNRISE");
    QVERIFY(find->FindNext());
    QCOMPARE(CurrentFolder(window, program), QString("Trip 2025"));
    QCOMPARE(CurrentLine(window), QString("Mountain sunrise.jpg"));
    what->setText("no such photo");
    QVERIFY(!find->FindNext());
    QCOMPARE(find->findChild<QLabel*>("find outcome")->text(), QString("\u201cno such photo\u201d was not found."));
  }

  // The box of the destination window is off at first; ticked, the saved files keep the dates the
  // card recorded, and the next save window shows it ticked.
  void KeepTheOriginalDatesBox() {
    TempDir dir;
    GuiProgram program(SampleCard());
    gui::CSearchWindow* window = SearchedBasic(program);
    QVERIFY(window != nullptr);
    const ResultTree& tree = program.app.results.tree;
    const ItemId dcim = ChildTitled(tree, tree.FirstItem(), "DCIM");
    QVERIFY(window->ResultModel().setData(window->ResultModel().IndexOf(dcim), Qt::Checked, Qt::CheckStateRole));

    const QString box = "Keep the original dates of files and folders";
    bool was_ticked = true;
    bool completed = false;
    WhenModal(ModalNamed("Save As"), [&](QWidget* destination) {
      auto* keep = destination->findChild<QCheckBox*>(box);
      was_ticked = keep->isChecked();
      keep->setChecked(true);
      destination->findChild<QLineEdit*>("destination")->setText(QString::fromStdString((dir / "saved").string()));
      WhenModal(MessageSaying("Recovered data has been saved successfully."), [&](QWidget* done) {
        completed = true;
        ButtonOf(done, "OK")->click();
      });
      ButtonOf(destination, "OK")->click();
    });
    ButtonOf(window, "Save Data")->click();
    QTRY_VERIFY_WITH_TIMEOUT(completed && !program.app.saving.Running(), 60000);
    QVERIFY(!was_ticked);
    QVERIFY(program.app.save.keep_dates);
    // The card's photos were written in July 2026, long before this save.
    struct stat status {};
    QCOMPARE(::stat((dir / "saved/DCIM/100PELLO/IMG_0001.JPG").c_str(), &status), 0);
    const auto saved_at = std::chrono::system_clock::from_time_t(status.st_mtim.tv_sec);
    QVERIFY(std::chrono::system_clock::now() - saved_at > std::chrono::hours(24));

    bool ticked_again = false;
    WhenModal(ModalNamed("Save As"), [&](QWidget* destination) {
      ticked_again = destination->findChild<QCheckBox*>(box)->isChecked();
      ButtonOf(destination, "Cancel")->click();
    });
    ButtonOf(window, "Save Data")->click();
    QTRY_VERIFY(ticked_again);
  }

  // With nothing ticked in the tree, "Save Data" saves the rows selected in the file list, as the
  // window's status line offers; with neither, it says nothing is selected. "Save" in the tree's
  // menu stays with the tree.
  void SaveDataSavesTheRowsSelectedInTheFileList() {
    TempDir dir;
    GuiProgram program(SampleCard());
    gui::CSearchWindow* window = SearchedBasic(program);
    QVERIFY(window != nullptr);
    const ResultTree& tree = program.app.results.tree;
    const ItemId photos = ChildTitled(tree, ChildTitled(tree, tree.FirstItem(), "DCIM"), "100PELLO");
    QVERIFY(photos != kNoItem);
    window->ResultView().setCurrentIndex(window->ResultModel().IndexOf(photos));
    QTRY_VERIFY(window->FileModel().rowCount() > 2 && !window->Results().FillingFileList());

    const auto nothing = ExpectMessage(QString::fromUtf8(std::string(kNothingSelectedText).c_str()));
    ButtonOf(window, "Save Data")->click();
    QTRY_VERIFY(*nothing);

    QStringList chosen;
    QTableView& files = window->FileView();
    for (int row = 0; row < files.model()->rowCount() && chosen.size() < 2; ++row) {
      const QString name = files.model()->index(row, gui::CFileListModel::kName).data().toString();
      if (!name.endsWith(".JPG")) continue;
      files.selectionModel()->select(files.model()->index(row, 0),
                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
      chosen << name;
    }
    QCOMPARE(chosen.size(), 2);
    QVERIFY(PressSaveData(program, window, dir / "saved"));
    QStringList saved;
    for (const auto& [path, bytes] : FolderContents(dir / "saved")) saved << QString::fromStdString(path);
    chosen.sort();
    QCOMPARE(saved, chosen);
  }

  // "Save Report..." waits for a save; then it writes the save's report where the person chooses:
  // every file saved, under its long name on the card, with the digest of what was written.
  void SaveReportWritesTheReportOfTheLastSave() {
    TempDir dir;
    GuiProgram program(SampleCard());
    gui::CSearchWindow* window = SearchedBasic(program);
    QVERIFY(window != nullptr);
    QVERIFY(!ButtonOf(window, "Save Report...")->isEnabled());
    const ResultTree& tree = program.app.results.tree;
    QVERIFY(SaveTicked(program, window, ChildTitled(tree, tree.FirstItem(), "DCIM"), dir / "saved"));
    QTRY_VERIFY(ButtonOf(window, "Save Report...")->isEnabled());

    const std::string document = SaveReportOf(window, dir / "report.xml");
    QVERIFY(!document.empty());
    QVERIFY(document.find("<outcome>completed</outcome>") != std::string::npos);
    const auto files = ReportedFileObjects(document);
    auto saved = FolderContents(dir / "saved");
    std::erase_if(saved, [](const auto& entry) { return entry.first.ends_with('/'); });  // the folders
    QCOMPARE(files.size(), saved.size());
    std::set<std::string> originals;
    for (const ReportedFileObject& file : files) {
      const std::string relative = std::filesystem::relative(file.filename, dir / "saved").string();
      QVERIFY2(saved.contains(relative), file.filename.c_str());
      QCOMPARE(
          QString::fromStdString(file.md5),
          QCryptographicHash::hash(QByteArray::fromStdString(saved.at(relative)), QCryptographicHash::Md5).toHex());
      QVERIFY2(!file.runs.empty(), file.filename.c_str());
      originals.insert(file.original);
    }
    QVERIFY(originals.contains("DCIM/100PELLO/Holiday at the beach 2026.jpg"));
  }

  // An exFAT card in the Basic Search window: its folders in the tree, a deleted photo in its
  // folder's list, and the whole card saved with the bytes icat gives.
  void BasicSearchOnAnExfatCard() {
    TempDir dir;
    const std::filesystem::path card = ExfatFixture("exfat-card.img");
    GuiProgram program(card);
    gui::CSearchWindow* window = SearchedBasic(program);
    QVERIFY(window != nullptr);
    const ResultTree& tree = program.app.results.tree;
    const ItemId photos = ChildTitled(tree, ChildTitled(tree, tree.FirstItem(), "DCIM"), "100PELLO");
    QVERIFY(photos != kNoItem);
    window->ResultView().setCurrentIndex(window->ResultModel().IndexOf(photos));
    QTRY_VERIFY(window->FileModel().rowCount() > 0);
    QStringList names;
    for (int row = 0; row < window->FileModel().rowCount(); ++row)
      names << window->FileView().model()->index(row, gui::CFileListModel::kName).data().toString();
    QVERIFY2(names.contains("IMG_0003.JPG"), qPrintable(names.join(", ")));  // deleted on the card

    QVERIFY(SaveTicked(program, window, tree.FirstItem(), dir / "saved"));
    const auto saved = FolderContents(dir / "saved");
    const auto icat = IcatFiles(card, kExfatCardPartitionStart, dir / "");
    QVERIFY(!icat.empty());
    for (const auto& [path, bytes] : icat) {
      const auto found = saved.find(path);
      QVERIFY2(found != saved.end(), path.c_str());
      QVERIFY2(found->second == bytes, path.c_str());
    }
  }
};

}  // namespace pellora::test

QTEST_MAIN(pellora::test::ResultWindowTests)
#include "result_windows_test.moc"
