// The result view of the Scan Card window: every file of every part in one list, its filters, the
// total of what is ticked, and thumbnails made on a worker from what was read.

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "gui_driver.hpp"
#include "scan_card.hpp"
#include "scan_files_model.hpp"
#include "scan_progress.hpp"
#include "support/cli_runner.hpp"
#include "support/temp_dir.hpp"
#include "thumbs_list.hpp"

namespace pellora::test {
namespace {

using gui::CScanCard;
using gui::CScanFilesModel;
using gui::ScanFileLine;

// The names the list shows as filtered.
std::multiset<QString> ShownNames(const CScanCard& window) {
  std::multiset<QString> names;
  const QAbstractItemModel& shown = *window.AllFilesView().model();
  for (int row = 0; row < shown.rowCount(); ++row)
    names.insert(shown.index(row, CScanFilesModel::kName).data().toString());
  return names;
}

}  // namespace

class ScanResultViewTests : public QObject {
  Q_OBJECT

 private slots:
  // Every file the scan found is ticked and totalled; the total follows each tick; each filter the
  // window offers leaves exactly the files it names.
  void FiltersAndTheTickedTotalFollowThePerson() {
    GuiProgram program(SampleCard());
    CScanCard* window = ScanCard(program);
    QVERIFY(window != nullptr);
    CScanFilesModel& files = window->Files();
    QAbstractItemModelTester tester(&window->FilesShown(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    const ScanCardResult& found = *window->Found();
    QCOMPARE(static_cast<std::size_t>(files.rowCount()), found.named.size() + found.carved.size());
    QCOMPARE(files.rowCount(), 18);
    QCOMPARE(files.TickedFiles(), 18u);
    QCOMPARE(files.TickedBytes(), found.counts.bytes);
    QCOMPARE(window->TickedTotal().text(), QString("18 files, 3.4 MB ticked"));

    // A tick taken off in the list, and put back.
    QAbstractItemModel& shown = *window->AllFilesView().model();
    const QModelIndex first = shown.index(0, CScanFilesModel::kName);
    const std::uint64_t size = files.Line(window->FilesShown().mapToSource(first).row()).size;
    QVERIFY(shown.setData(first, Qt::Unchecked, Qt::CheckStateRole));
    QCOMPARE(files.TickedFiles(), 17u);
    QCOMPARE(files.TickedBytes(), found.counts.bytes - size);
    QCOMPARE(window->TickedTotal().text(), gui::TickedText(17, found.counts.bytes - size));
    QVERIFY(shown.setData(first, Qt::Checked, Qt::CheckStateRole));
    QCOMPARE(window->TickedTotal().text(), QString("18 files, 3.4 MB ticked"));

    const std::multiset<QString> deleted_photos = {"_MG_0008.JPG", "Birthday party - cake and candles.jpg",
                                                   "Mountain sunrise.jpg", "_MG_2001.JPG"};
    struct Case {
      const char* what;
      std::function<void()> set;
      std::function<bool(const std::multiset<QString>&)> expected;
    };
    const Case cases[] = {
        {"photos", [&] { window->KindFilter().setCurrentText("Photos"); },
         [](const auto& names) { return names.size() == 13 && !names.contains("MVI_0007.AVI"); }},
        {"videos", [&] { window->KindFilter().setCurrentText("Videos"); },
         [](const auto& names) { return names == std::multiset<QString>{"MVI_0007.AVI"}; }},
        {"documents", [&] { window->KindFilter().setCurrentText("Documents"); },
         [](const auto& names) {
           return names == std::multiset<QString>{"Packing list for the trip.pdf", "notes.txt",
                                                  QString::fromUtf8("Ünïcödé naïve café.txt"), "GRANDMA.TXT"};
         }},
        {"deleted only", [&] { window->DeletedOnly().setChecked(true); },
         [&](const auto& names) { return names == deleted_photos; }},
        {"deleted videos",
         [&] {
           window->DeletedOnly().setChecked(true);
           window->KindFilter().setCurrentText("Videos");
         },
         [](const auto& names) { return names.empty(); }},
        {"whole only", [&] { window->WholeOnly().setChecked(true); },
         [&](const auto& names) {
           for (int row = 0; row < files.rowCount(); ++row)
             if ((files.Line(row).verdict.kind == VerdictKind::kWhole) != names.contains(files.Line(row).name))
               return false;
           return names.contains("IMG_0001.JPG") && !names.contains("notes.txt");
         }},
        {"name, any case", [&] { window->NameSearch().setText("img_01"); },
         [](const auto& names) {
           return names == std::multiset<QString>{"IMG_0101.JPG", "IMG_0102.JPG"};
         }},
        {"the day the photos were taken",
         [&] {
           window->DateFrom().setDate(QDate(2026, 7, 1));
           window->DateTo().setDate(QDate(2026, 7, 1));
           window->DateRange().setChecked(true);
         },
         [](const auto& names) { return names.size() == 18; }},
        {"a month before",
         [&] {
           window->DateFrom().setDate(QDate(2026, 6, 1));
           window->DateTo().setDate(QDate(2026, 6, 30));
           window->DateRange().setChecked(true);
         },
         [](const auto& names) { return names.empty(); }},
    };
    for (const Case& c : cases) {
      window->KindFilter().setCurrentIndex(0);
      for (QCheckBox* box : {&window->DeletedOnly(), &window->WholeOnly(), &window->DateRange()})
        box->setChecked(false);
      window->NameSearch().clear();
      QCOMPARE(ShownNames(*window).size(), 18u);
      c.set();
      QVERIFY2(c.expected(ShownNames(*window)), c.what);
      // The grid shows the photos and videos of what the list shows.
      const QAbstractItemModel& grid = *window->ThumbnailView().model();
      std::size_t pictures = 0;
      for (int row = 0; row < window->FilesShown().rowCount(); ++row) {
        const auto kind = files.Line(window->FilesShown().mapToSource(window->FilesShown().index(row, 0)).row()).kind;
        pictures += kind == ScanKind::kPhoto || kind == ScanKind::kVideo;
      }
      QVERIFY2(static_cast<std::size_t>(grid.rowCount()) == pictures, c.what);
    }
    // Filters hide files; they do not untick them.
    QCOMPARE(files.TickedFiles(), 18u);
    window->CloseWithoutAsking();
  }

  // The thumbnails of the photos in view come from the loader on a thread of the model's own while
  // the window goes on; a row nobody looks at is never read, even among 100,000.
  void ThumbnailsAreMadeOffTheWindowThreadForWhatIsShown() {
    const QString photo = QString::fromStdString(
        (std::filesystem::path(SampleCard().string() + ".files") / "DCIM" / "100PELLO" / "IMG_0001.JPG").string());
    QFile source(photo);
    if (!source.open(QIODevice::ReadOnly)) QSKIP("the sample card's photo is not beside it");
    const QByteArray bytes = source.readAll();

    std::mutex lock;
    std::condition_variable_any opened;
    bool gate_open = false;
    std::atomic<int> reads{0};
    std::atomic<bool> read_on_gui_thread{false};
    const std::thread::id gui_thread = std::this_thread::get_id();
    CScanFilesModel::Loader loader;
    loader.bytes = [&](const ScanFileLine&, std::stop_token stop) {
      read_on_gui_thread = read_on_gui_thread || std::this_thread::get_id() == gui_thread;
      ++reads;
      std::unique_lock held(lock);
      opened.wait(held, stop, [&] { return gate_open; });
      return bytes;
    };
    std::vector<ScanFileLine> lines(100000);
    for (std::size_t n = 0; n < lines.size(); ++n) {
      lines[n].name = QString("IMG_%1.JPG").arg(n);
      lines[n].kind = ScanKind::kPhoto;
      lines[n].size = static_cast<std::uint64_t>(bytes.size());
      lines[n].index = n;
    }

    CScanFilesModel files;
    gui::CScanThumbnails pictures;
    pictures.setSourceModel(&files);
    QListView grid;
    grid.setViewMode(QListView::IconMode);
    grid.setIconSize(QSize(gui::kThumbnailWidth, gui::kThumbnailHeight));
    grid.setGridSize(QSize(gui::kThumbnailWidth + 36, gui::kThumbnailHeight + 34));
    grid.setUniformItemSizes(true);
    grid.setModel(&pictures);
    grid.resize(640, 400);
    files.SetLines(std::move(lines), loader);
    grid.show();
    QCOMPARE(files.TickedFiles(), 100000u);
    // The window goes on while the first read is held: the grid shows placeholders meanwhile.
    QTRY_VERIFY(reads.load() >= 1);
    QTest::qWait(50);
    QVERIFY(!files.ThumbnailMade(0));
    QCOMPARE(pictures.index(0, 0).data(Qt::DecorationRole).value<QPixmap>().toImage(), files.Placeholder(0).toImage());
    {
      std::lock_guard held(lock);
      gate_open = true;
    }
    opened.notify_all();
    QTRY_VERIFY_WITH_TIMEOUT(files.ThumbnailMade(0) && files.HasThumbnail(0), 20000);
    int in_view = 0;
    for (int row = 0; row < pictures.rowCount(); ++row)
      if (grid.visualRect(pictures.index(row, 0)).intersects(grid.viewport()->rect())) ++in_view;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
          for (int row = 0; row < in_view; ++row)
            if (!files.HasThumbnail(row)) return false;
          return true;
        }(),
        20000);
    QVERIFY(!read_on_gui_thread);
    // Only what a view asked for was read: the rows in view and the few the view lays out ahead.
    QVERIFY2(reads.load() < 200, qPrintable(QString::number(reads.load())));

    // Stopped while other work runs (a log loads, a save), the reading is taken up again after it.
    constexpr int kFar = 50000;
    QVERIFY(!files.ThumbnailMade(kFar));
    {
      std::lock_guard held(lock);
      gate_open = false;
    }
    const int before = reads.load();
    files.index(kFar, 0).data(CScanFilesModel::kThumbnailRole);
    QTRY_VERIFY(reads.load() > before);
    files.RequestStop();
    files.StopLoading();
    QTest::qWait(50);
    QVERIFY(!files.HasThumbnail(kFar));
    {
      std::lock_guard held(lock);
      gate_open = true;
    }
    files.Resume();
    files.index(kFar, 0).data(CScanFilesModel::kThumbnailRole);
    QTRY_VERIFY_WITH_TIMEOUT(files.HasThumbnail(kFar), 20000);
    QVERIFY(!read_on_gui_thread);
    files.Clear();
  }

  // A card with no file system: what is found by content shows its picture too, a video by its first
  // frame, read from where the scan wrote it; a photo found by content gets the date it was taken.
  void FilesFoundByContentShowTheirPictures() {
    GuiProgram program(std::filesystem::path(PELLORA_CARVING_FIXTURES) / "formats.img");
    CScanCard* window = ScanCard(program);
    QVERIFY(window != nullptr);
    CScanFilesModel& files = window->Files();
    QVERIFY(files.rowCount() > 0);
    for (int row = 0; row < files.rowCount(); ++row) files.index(row, 0).data(CScanFilesModel::kThumbnailRole);
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
          for (int row = 0; row < files.rowCount(); ++row)
            if (!files.ThumbnailMade(row)) return false;
          return true;
        }(),
        60000);
    std::map<QString, bool> pictured;  // type -> some file of it has a picture
    std::map<QString, bool> dated;
    for (int row = 0; row < files.rowCount(); ++row) {
      const ScanFileLine& line = files.Line(row);
      QVERIFY(line.carved);
      const QString type = line.folder.section('/', 1);
      pictured[type] = pictured[type] || files.HasThumbnail(row);
      dated[type] = dated[type] || line.modified.isValid();
    }
    QString missing;
    for (const char* type : {"JPG", "PNG", "GIF", "BMP", "MP4", "MOV", "AVI", "MKV"})
      if (!pictured[type]) missing += QString(type) + " ";
    QVERIFY2(missing.isEmpty(), qPrintable("no picture of " + missing));
    // The camera's photo says when it was taken; nothing else here does.
    QVERIFY(dated["JPG"]);
    QVERIFY(!dated["PNG"] && !dated["MP4"]);
    window->CloseWithoutAsking();
  }

  // "Save Found by Content" saves what is ticked of them, and only that; the rest stays to be saved
  // (or asked about) later.
  void SavingFoundByContentTakesWhatIsTicked() {
    TempDir dir;
    GuiProgram program(std::filesystem::path(PELLORA_CARVING_FIXTURES) / "formats.img");
    CScanCard* window = ScanCard(program);
    QVERIFY(window != nullptr);
    CScanFilesModel& files = window->Files();
    const std::size_t carved = window->Found()->carved.size();
    files.TickAll(false);
    QCOMPARE(window->TickedTotal().text(), QString("0 files, 0 B ticked"));
    std::set<std::string> ticked;
    for (int row = 0; row < files.rowCount(); ++row) {
      if (!files.Line(row).folder.endsWith("/JPG")) continue;
      QVERIFY(files.setData(files.index(row, CScanFilesModel::kName), Qt::Checked, Qt::CheckStateRole));
      ticked.insert(files.Line(row).name.toStdString());
    }
    QVERIFY(!ticked.empty());
    ChooseFile("QFileDialog", dir.Path());
    auto said = ExpectMessage(QString("%1 files saved into").arg(ticked.size()));
    ButtonOf(window, "Save Found by Content")->click();
    QTRY_VERIFY_WITH_TIMEOUT(*said && !program.app.saving.Running(), 60000);
    std::set<std::string> written;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.Path()))
      if (entry.is_regular_file()) written.insert(entry.path().parent_path().filename().string());
    QCOMPARE(written, std::set<std::string>{"JPG"});
    QCOMPARE(window->Found()->carved.size(), carved - ticked.size());
    // A second save takes the ones now ticked, never those already gone.
    QVERIFY(files.TickedCarved().empty());
    files.TickAll(true);
    QCOMPARE(files.TickedCarved().size(), carved - ticked.size());
    QVERIFY(files.TickedCarved().back() < window->Found()->carved.size());
    window->CloseWithoutAsking();
  }

  // A card of two partitions: the files of both are listed, each under its part, as the command
  // line lists them.
  void EveryPartOfTheCardIsListed() {
    TempDir dir;
    const std::filesystem::path card = TwoPartCard(dir.Path());
    QVERIFY(!card.empty());
    GuiProgram program(card);
    CScanCard* window = ScanCard(program);
    QVERIFY(window != nullptr);
    QCOMPARE(window->Found()->parts.size(), 2u);
    const CScanFilesModel& files = window->Files();
    std::map<QString, int> per_part;
    for (int row = 0; row < files.rowCount(); ++row) ++per_part[files.Line(row).folder.section('/', 0, 0)];
    QCOMPARE(per_part["Partition at sector 8192"], 18);
    QCOMPARE(per_part["Partition at sector 327680"], 18);
    QCOMPARE(files.TickedFiles(), 36u);
    const CliResult cli = RunCli({"--image", card.string(), "scan", "--drive", card.string()});
    QCOMPARE(QString::fromStdString(cli.out).count("Partition at sector "), 2);
    QCOMPARE(QString::fromStdString(cli.out).count("IMG_0001.JPG"), 2);
    window->CloseWithoutAsking();
  }
};

}  // namespace pellora::test

QTEST_MAIN(pellora::test::ScanResultViewTests)
#include "scan_result_view_test.moc"
