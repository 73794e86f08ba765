// Pictures of the main windows on the sample card for the README and the demo, made on the
// offscreen platform: the main window, the Basic Search window with the card's tree and a folder's
// files, "Saving Files..." at the end of a save, the Deep Search window with the tree it rebuilt
// from a copy of the card whose boot sectors and FATs were wiped, the Photo Search window with the
// card's photos and the Video Search window with what it found, both at 1280 x 720 (a laptop
// screen), the Signature Search window with its type checklist and what it found, the Create Image
// window in the middle of imaging a failing card, the end of a save that did not write everything,
// the refusal of a destination on the drive being recovered, the end of a save into a destination
// that filled up, the end of a search that could not read everything, and a window stopping; the
// Scan Card window with its thumbnails, its list filtered, a card of two parts, and a slow card's
// time left.
// usage: pellora-screenshots DIR

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>

#include <chrono>
#include <iostream>
#include <thread>

#include "basic_search.hpp"
#include "carving_window.hpp"
#include "deep_search.hpp"
#include "dialogs.hpp"
#include "drive_panel.hpp"
#include "file_list_model.hpp"
#include "gui_driver.hpp"
#include "imaging_window.hpp"
#include "raw_search.hpp"
#include "result_tree_model.hpp"
#include "save/destination_check.hpp"
#include "save_dialogs.hpp"
#include "save_end_dlg.hpp"
#include "scan_card.hpp"
#include "scan_files_model.hpp"
#include "scan_progress.hpp"
#include "search/content_verdicts.hpp"
#include "support/cli_runner.hpp"
#include "support/faulty_source.hpp"
#include "support/temp_dir.hpp"
#include "thumbs_list.hpp"

namespace pellora::test {
namespace {

bool Save(QWidget* window, const QString& folder, const QString& name) {
  const QString file = folder + "/" + name;
  if (!window->grab().save(file)) {
    std::cerr << "pellora-screenshots: cannot write " << file.toStdString() << '\n';
    return false;
  }
  std::cout << file.toStdString() << '\n';
  return true;
}

// The file list is filled and every photo of it has its verdict (they are decoded after the list
// is shown).
bool ListWithVerdicts(const gui::CFileListModel& files) {
  return QTest::qWaitFor(
      [&] {
        if (files.rowCount() == 0) return false;
        for (const FileListRow& row : files.Rows())
          if (HasContentCheck(row) && !row.verdict) return false;
        return true;
      },
      30000);
}

// The size of the pictures of the search windows that are not taken at 1280 x 720.
constexpr QSize kShotSize(1180, 720);

// The Deep Search window on the wiped copy, with DCIM open and 100PELLO's photos listed.
bool DeepSearchShot(const QString& folder) {
  TempDir dir;
  const std::filesystem::path card = dir / "wiped-card.img";
  if (RunProgram("/bin/cp", {"--sparse=always", SampleCard().string(), card.string()}).exit_code != 0) return false;
  WipeFat32Layout(card, kSampleCardPartitionStart);
  GuiProgram program(card);
  auto* window = qobject_cast<gui::CDeepSearch*>(OpenModeWindow(program, "Deep"));
  if (window == nullptr) return false;
  WhenModal(MessageSaying("Recovery is"), [](QWidget* box) { ButtonOf(box, "OK")->click(); });
  ButtonOf(window, "Start")->click();
  if (!QTest::qWaitFor([&] { return !program.app.search.Running() && ButtonOf(window, "Start")->isEnabled(); }, 60000))
    return false;
  QTest::qWait(300);  // the end message closes
  const ResultTree& tree = program.app.results.tree;
  const ItemId dcim = ChildTitled(tree, tree.FirstItem(), "DCIM");
  const ItemId photos = ChildTitled(tree, dcim, "100PELLO");
  if (photos == kNoItem) return false;
  window->ResultView().expand(window->ResultModel().IndexOf(dcim));
  window->ResultView().setCurrentIndex(window->ResultModel().IndexOf(photos));
  if (!ListWithVerdicts(window->FileModel())) return false;
  window->resize(kShotSize);
  QTest::qWait(200);
  const bool saved = Save(window, folder, "deep-search.png");
  window->CloseWithoutAsking();
  return saved;
}

// A carving mode's window on the sample card after a search into a fresh folder.
// The carving mode's window with its drive selected; nullptr when it did not open within 20 s.
gui::CCarvingWindow* OpenCarvingWindow(GuiProgram& program, const QString& mode) {
  gui::CMainWindow& main = *program.window;
  main.show();
  ButtonOf(&main, mode)->click();
  gui::CCarvingWindow* window = nullptr;
  const bool opened = QTest::qWaitFor(
      [&] {
        window = main.CarvingWindow();
        return window != nullptr && window->Drives().Tree()->currentItem() != nullptr;
      },
      20000);
  return opened ? window : nullptr;
}

gui::CCarvingWindow* CarveSampleCard(GuiProgram& program, const QString& mode, const TempDir& destination) {
  gui::CCarvingWindow* window = OpenCarvingWindow(program, mode);
  if (window == nullptr) return nullptr;
  ButtonOf(window, "Start")->click();
  window->Destination().setText(QString::fromStdString(destination.Path().string()));
  WhenModal(MessageSaying("Searching of files in specified disk sectors is"),
            [](QWidget* box) { ButtonOf(box, "OK")->click(); });
  ButtonOf(window, "Start")->click();
  if (!QTest::qWaitFor([&] { return !window->Searching() && QApplication::activeModalWidget() == window; }, 60000))
    return nullptr;
  return window;
}

// The window as a 1280 x 720 screen shows it.
bool SaveAtLaptopSize(QWidget* window, const QString& folder, const QString& name) {
  window->resize(1280, 720);
  QTest::qWait(200);
  if (window->size() != QSize(1280, 720)) {
    std::cerr << "pellora-screenshots: " << name.toStdString() << " does not fit 1280 x 720\n";
    return false;
  }
  return Save(window, folder, name);
}

// The Photo Search window after a search of a card, its thumbnails with their verdicts.
bool PhotoSearchShot(const QString& folder, const std::filesystem::path& card, const QString& name) {
  GuiProgram program(card);
  TempDir destination;
  auto* window = qobject_cast<gui::CRawSearch*>(CarveSampleCard(program, "Photo", destination));
  if (window == nullptr) return false;
  // Only the photos on screen are decoded, and the list follows the newest: at the size of the
  // picture, back to the first, every photo in view decoded.
  window->resize(1280, 720);
  gui::CThumbsListCtrl& list = window->Thumbnails();
  list.scrollToTop();
  gui::CThumbsModel& thumbs = list.Model();
  const bool decoded = QTest::qWaitFor(
      [&] {
        for (int row = 0; row < thumbs.rowCount(); ++row)
          if (list.visualRect(thumbs.index(row)).intersects(list.viewport()->rect()) && !thumbs.Decoded(row))
            return false;
        return thumbs.rowCount() > 0;
      },
      20000);
  if (!decoded) return false;
  const bool saved = SaveAtLaptopSize(window, folder, name);
  window->reject();
  return saved;
}

// The Scan Card window after a scan of the card: the thumbnails of the photos it found, the first
// one previewed, the folders found by name, the count of what was found and what is ticked; at
// 1280 x 720.
// The first picture of the grid selected; true once every thumbnail in view is made and the preview
// drawn.
bool PicturesDrawn(gui::CScanCard& window) {
  QListView& grid = window.ThumbnailView();
  const QAbstractItemModel& shown = *grid.model();
  grid.setCurrentIndex(shown.index(0, 0));
  return QTest::qWaitFor(
      [&] {
        for (int row = 0; row < shown.rowCount(); ++row) {
          const QModelIndex index = shown.index(row, 0);
          const int source = window.FilesShown().mapToSource(window.ThumbnailsShown().mapToSource(index)).row();
          if (grid.visualRect(index).intersects(grid.viewport()->rect()) && !window.Files().ThumbnailMade(source))
            return false;
        }
        return shown.rowCount() > 0 && !window.Preview().pixmap().isNull();
      },
      30000);
}

bool ScanCardShot(const QString& folder) {
  GuiProgram program(SampleCard());
  gui::CScanCard* window = ScanCard(program);
  if (window == nullptr) return false;
  const ResultTree& tree = program.app.results.tree;
  const ItemId dcim = ChildTitled(tree, tree.FirstItem(), "DCIM");
  window->ResultView().expand(window->ResultModel().IndexOf(dcim));
  window->ResultView().setCurrentIndex(window->ResultModel().IndexOf(ChildTitled(tree, dcim, "100PELLO")));
  window->resize(1280, 720);
  if (!PicturesDrawn(*window)) return false;
  const bool saved = SaveAtLaptopSize(window, folder, "scan-card-1280x720.png");
  window->CloseWithoutAsking();
  return saved;
}

// The list of everything the scan of the sample card found, filtered to the deleted files, one of
// them unticked: their folders, the deleted mark, the verdicts and the total ticked.
bool ScanCardListShot(const QString& folder) {
  GuiProgram program(SampleCard());
  gui::CScanCard* window = ScanCard(program);
  if (window == nullptr) return false;
  window->ResultTabs().setCurrentWidget(&window->AllFilesView());
  window->DeletedOnly().setChecked(true);
  QAbstractItemModel& shown = *window->AllFilesView().model();
  shown.setData(shown.index(0, gui::CScanFilesModel::kName), Qt::Unchecked, Qt::CheckStateRole);
  const bool saved = SaveAtLaptopSize(window, folder, "scan-card-list-1280x720.png");
  window->CloseWithoutAsking();
  return saved;
}

// A card of two partitions: the files of both in one list, each under its part.
bool ScanCardTwoPartsShot(const QString& folder) {
  TempDir dir;
  const std::filesystem::path card = TwoPartCard(dir.Path());
  if (card.empty()) return false;
  GuiProgram program(card);
  gui::CScanCard* window = ScanCard(program);
  if (window == nullptr) return false;
  window->ResultTabs().setCurrentWidget(&window->AllFilesView());
  window->KindFilter().setCurrentText("Photos");
  window->NameSearch().setText("IMG_000");
  window->AllFilesView().sortByColumn(gui::CScanFilesModel::kName, Qt::AscendingOrder);
  const bool saved = SaveAtLaptopSize(window, folder, "scan-card-two-parts-1280x720.png");
  window->CloseWithoutAsking();
  return saved;
}

// A card with no file system: the pictures of what was found by content, videos by their first
// frame.
bool ScanCardByContentShot(const QString& folder) {
  GuiProgram program(std::filesystem::path(PELLORA_CARVING_FIXTURES) / "formats.img");
  gui::CScanCard* window = ScanCard(program);
  if (window == nullptr) return false;
  window->resize(1280, 720);
  window->KindFilter().setCurrentText("Videos");
  if (!PicturesDrawn(*window)) return false;
  const bool saved = SaveAtLaptopSize(window, folder, "scan-card-by-content-1280x720.png");
  window->CloseWithoutAsking();
  return saved;
}

// A scan of a slow card, with the time left of the step that runs.
bool ScanCardTimeLeftShot(const QString& folder) {
  auto plan = std::make_shared<FaultPlan>();
  plan->on_read = [](std::uint64_t) { std::this_thread::sleep_for(std::chrono::milliseconds(30)); };
  GuiProgram program;
  AddFaultyDevice(program.app.devices, "\\\\.\\PhysicalDrive0", SampleCardBytes(), plan);
  program.window->show();
  ButtonOf(program.window.get(), "Scan Card")->click();
  auto* window = qobject_cast<gui::CScanCard*>(OpenModeWindow(program, ""));
  if (window == nullptr) return false;
  window->resize(1280, 720);
  ButtonOf(window, "Start")->click();
  if (!QTest::qWaitFor([&] { return window->Progress().TimeLeft().isVisible(); }, 120000)) return false;
  const bool saved = SaveAtLaptopSize(window, folder, "scan-card-time-left-1280x720.png");
  window->CloseWithoutAsking();
  return saved;
}

// Video or Signature Search after a search of the card; at 1280 x 720 when laptop_size.
bool CarvingShot(const QString& folder, const QString& mode, const QString& name, bool laptop_size) {
  GuiProgram program(SampleCard());
  TempDir destination;
  gui::CCarvingWindow* window = CarveSampleCard(program, mode, destination);
  if (window == nullptr) return false;
  if (!laptop_size) window->resize(kShotSize);
  QTest::qWait(200);
  const bool saved = laptop_size ? SaveAtLaptopSize(window, folder, name) : Save(window, folder, name);
  window->reject();
  return saved;
}

// The Create Image window as it stands in the middle of imaging a failing card: copied stretches,
// bad areas found and trimmed, some still to trim, the rest not read yet.
bool ImagingShot(const QString& folder) {
  GuiProgram program(SampleCard());
  const auto drive = program.app.devices.Find(*program.app.devices.ResolveName(SampleCard().string()));
  if (!drive) return false;
  gui::CImagingWindow window(program.app, program.ui, *drive, "Disk1 ( Removable Media - 160.00 MB )");
  window.ImageField().setText("/home/ann/rescue/card.img");
  constexpr std::uint64_t kMiB = 1 << 20;
  auto map = std::make_shared<RescueMap>(160 * kMiB);
  map->KeepPicture(2048);
  map->Set(0, 96 * kMiB, BlockStatus::kFinished);
  for (const std::uint64_t at : {9 * kMiB, 30 * kMiB, 31 * kMiB, 62 * kMiB})
    map->Set(at, 96 * 1024, BlockStatus::kBadSector);
  map->Set(80 * kMiB, 2 * kMiB, BlockStatus::kNonTrimmed);
  map->Set(70 * kMiB, kMiB, BlockStatus::kNonScraped);
  ImagingProgress progress;
  progress.phase = MapPhase::kCopying;
  progress.extent = map->Extent();
  progress.rescued = map->Bytes(BlockStatus::kFinished);
  progress.unreadable = map->Bytes(BlockStatus::kBadSector);
  progress.non_tried = map->Bytes(BlockStatus::kNonTried);
  progress.non_trimmed = map->Bytes(BlockStatus::kNonTrimmed);
  progress.non_scraped = map->Bytes(BlockStatus::kNonScraped);
  progress.read_errors = 7;
  progress.rate = 12.5 * kMiB;
  progress.seconds_left = 9;
  progress.picture = std::make_shared<const MapPicture>(*map->Picture());
  window.ShowProgress(progress);
  window.show();
  QTest::qWait(200);
  return Save(&window, folder, "create-image.png");
}

// The end of a save from a card that ended early and had unreadable sectors in a photo.
bool SaveEndShot(const QString& folder) {
  SaveState state;
  state.destination_base = "/home/ann/Recovered";
  state.end = SaveEnd::kCompleted;
  state.counters = {.files_selected = 10,
                    .folders_selected = 2,
                    .files_saved = 1,
                    .folders_saved = 2,
                    .files_incomplete = 2,
                    .files_damaged = 1,
                    .files_not_saved = 1};
  state.unsaved = {
      {UnsavedItem::Kind::kDamaged, "/home/ann/Recovered/DCIM/100PELLO/IMG_0001.JPG",
       "1024 bytes unreadable, zeros in their place", UnsavedItem::Cause::kUnreadable, 1024},
      {UnsavedItem::Kind::kIncomplete, "/home/ann/Recovered/DCIM/100PELLO/IMG_0003.JPG", "2048 of 223471 bytes written",
       UnsavedItem::Cause::kMediumEnded, 0},
      {UnsavedItem::Kind::kIncomplete, "/home/ann/Recovered/DCIM/100PELLO/IMG_0004.JPG", "0 of 551980 bytes written",
       UnsavedItem::Cause::kMediumEnded, 0},
      {UnsavedItem::Kind::kNotWritten, "/home/ann/Recovered/DCIM/100PELLO/Holiday at the beach 2026.jpg",
       "No space left on device", UnsavedItem::Cause::kNoSpace, 0},
  };
  gui::CSaveEndDlg window(state);
  window.show();
  QTest::qWait(200);
  return Save(&window, folder, "save-incomplete.png");
}

// A message box as the program shows it, taken without waiting on an answer.
bool MessageShot(const QString& folder, const QString& name, QMessageBox::Icon icon, const QString& text,
                 const QStringList& buttons, int default_button) {
  QMessageBox box;
  gui::SetUpMessageBox(box, icon, "Message", text, buttons, default_button);
  box.show();
  QTest::qWait(200);
  return Save(&box, folder, name);
}

// The refusal of a folder that lies on the drive being recovered (a loop device over the card's
// image, a mount of its partition: compared by device), and the question about a FUSE folder whose
// storage cannot be seen.
bool DestinationShots(const QString& folder) {
  return MessageShot(folder, "destination-refused.png", QMessageBox::Information, gui::FromView(kDifferentDriveNote),
                     {"OK"}, 0) &&
         MessageShot(
             folder, "destination-unknown-storage.png", QMessageBox::Question,
             QString::fromStdString(UnknownStorageQuestion("/run/user/1000/gvfs/sftp:host=nas/photos", "gvfsd-fuse")),
             {"Yes", "No"}, 1);
}

// The end of a save into a destination that filled up: each file saved whole, cut or not written.
bool FullDestinationShot(const QString& folder) {
  SaveState state;
  state.destination_base = "/media/ann/SMALLSTICK";
  state.end = SaveEnd::kOutOfSpace;
  state.counters = {.files_selected = 37, .folders_selected = 5, .files_saved = 4, .folders_saved = 5};
  AddUnsaved(state,
             {UnsavedItem::Kind::kIncomplete, "/media/ann/SMALLSTICK/DCIM/100PELLO/IMG_0005 (incomplete).JPG",
              "36864 of 358926 bytes written; kept as \"IMG_0005 (incomplete).JPG\"", UnsavedItem::Cause::kNoSpace, 0});
  for (int n = 6; n <= 37; ++n)
    AddUnsaved(state, {UnsavedItem::Kind::kNotWritten,
                       "/media/ann/SMALLSTICK/DCIM/100PELLO/IMG_" + std::string(n < 10 ? "000" : "00") +
                           std::to_string(n) + ".JPG",
                       "not written: the destination is full", UnsavedItem::Cause::kNoSpace, 0});
  gui::CSaveEndDlg window(state);
  window.show();
  QTest::qWait(200);
  return Save(&window, folder, "save-destination-full.png");
}

// Photo Search over a card whose second half gives read errors: the end names what could not be
// read beside the system's text.
bool UnreadableEndShot(const QString& folder) {
  auto bytes = SampleCardBytes();
  auto plan = std::make_shared<FaultPlan>();
  const std::uint64_t sectors = bytes->size() / 512;
  plan->bad_sectors = {{sectors / 2, sectors}};
  GuiProgram program;
  AddFaultyDevice(program.app.devices, "\\\\.\\PhysicalDrive0", bytes, plan);
  gui::CCarvingWindow* window = OpenCarvingWindow(program, "Photo");
  if (window == nullptr) return false;
  ButtonOf(window, "Start")->click();
  TempDir destination;
  window->Destination().setText(QString::fromStdString(destination.Path().string()));
  bool saved = false;
  WhenModal(MessageSaying("could not be read"), [&](QWidget* box) {
    saved = Save(box, folder, "search-end-unreadable.png");
    ButtonOf(box, "OK")->click();
  });
  ButtonOf(window, "Start")->click();
  const bool ended = QTest::qWaitFor([&] { return saved && !window->Searching(); }, 120000);
  window->CloseWithoutAsking();
  return ended && saved;
}

// A Basic Search stopped while a read of the card hangs: "Stopping..." until the worker has ended.
bool StoppingShot(const QString& folder) {
  HeldCardProgram card;
  gui::CSearchWindow* window = OpenModeWindow(card.program, "Basic");
  if (window == nullptr) return false;
  window->resize(kShotSize);
  card.held.Arm();
  ButtonOf(window, "Start")->click();
  if (!QTest::qWaitFor([&] { return card.held.Holding(); }, 20000)) return false;
  WhenModal(MessageSaying("Do you want to stop searching?"), [](QWidget* box) { ButtonOf(box, "Yes")->click(); });
  ButtonOf(window, "Stop")->click();
  QTest::qWait(300);
  const auto* stopping = window->findChild<QLabel*>("stopping");
  const bool shown = stopping != nullptr && stopping->isVisible() && Save(window, folder, "stopping.png");
  WhenModal(MessageSaying("Recovery is"), [](QWidget* box) { ButtonOf(box, "OK")->click(); });
  card.held.Release();
  const bool ended = QTest::qWaitFor([&] { return !card.program.app.search.Running(); }, 60000);
  QTest::qWait(300);
  window->CloseWithoutAsking();
  return shown && ended;
}

int Run(const QString& folder) {
  QDir().mkpath(folder);
  GuiProgram program(SampleCard());
  gui::CMainWindow& main = *program.window;
  main.show();
  QTest::qWait(200);
  if (!Save(&main, folder, "main-window.png")) return 1;

  ButtonOf(&main, "Basic")->click();
  gui::CBasicSearch* window = nullptr;
  if (!QTest::qWaitFor(
          [&] {
            window = qobject_cast<gui::CBasicSearch*>(main.ModeWindow());
            return window != nullptr && window->Drives().Tree()->currentItem() != nullptr;
          },
          20000))
    return 1;
  WhenModal(MessageSaying("Recovery is"), [](QWidget* box) { ButtonOf(box, "OK")->click(); });
  ButtonOf(window, "Start")->click();
  if (!QTest::qWaitFor([&] { return !program.app.search.Running() && ButtonOf(window, "Start")->isEnabled(); }, 60000))
    return 1;
  QTest::qWait(300);  // the end message closes

  const ResultTree& tree = program.app.results.tree;
  const ItemId dcim = ChildTitled(tree, tree.FirstItem(), "DCIM");
  const ItemId photos = ChildTitled(tree, dcim, "100PELLO");
  window->ResultView().expand(window->ResultModel().IndexOf(dcim));
  window->ResultView().setCurrentIndex(window->ResultModel().IndexOf(photos));
  window->ResultModel().setData(window->ResultModel().IndexOf(dcim), Qt::Checked, Qt::CheckStateRole);
  if (!ListWithVerdicts(window->FileModel())) return 1;
  if (!SaveAtLaptopSize(window, folder, "basic-search.png")) return 1;

  TempDir destination;
  bool saved = false;
  WhenModal(ModalNamed("Save As"), [&](QWidget* dialog) {
    dialog->findChild<QLineEdit*>("destination")->setText(QString::fromStdString((destination / "recovered").string()));
    WhenModal(MessageSaying("Recovered data has been saved successfully."), [&](QWidget* box) {
      if (auto* saving = window->findChild<gui::CSavingDlg*>()) saved = Save(saving, folder, "saving-files.png");
      ButtonOf(box, "OK")->click();
    });
    ButtonOf(dialog, "OK")->click();
  });
  ButtonOf(window, "Save Data")->click();
  if (!QTest::qWaitFor([&] { return !program.app.saving.Running(); }, 60000)) return 1;
  window->CloseWithoutAsking();
  if (!saved) return 1;
  // The sample card's photos lie in one piece each; the exFAT card of 128 KiB clusters
  // (fixtures/make-exfat-photo-fixture) has photos in two and four pieces, rebuilt by the search.
  return ScanCardShot(folder) && ScanCardListShot(folder) && ScanCardTwoPartsShot(folder) &&
                 ScanCardByContentShot(folder) && ScanCardTimeLeftShot(folder) &&
                 PhotoSearchShot(folder, SampleCard(), "photo-search-1280x720.png") &&
                 PhotoSearchShot(folder, std::filesystem::path(PELLORA_EXFAT_FIXTURES) / "exfat-photos-128k.img",
                                 "photo-search-pieces-1280x720.png") &&
                 CarvingShot(folder, "Video", "video-search-1280x720.png", true) &&
                 CarvingShot(folder, "Signature", "signature-search.png", false) && ImagingShot(folder) &&
                 SaveEndShot(folder) && DestinationShots(folder) && FullDestinationShot(folder) &&
                 UnreadableEndShot(folder) && StoppingShot(folder)
             ? 0
             : 1;
}

}  // namespace
}  // namespace pellora::test

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication application(argc, argv);
  if (argc != 2) {
    std::cerr << "usage: pellora-screenshots DIR\n";
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  if (pellora::test::Run(folder) != 0) return 1;
  return pellora::test::DeepSearchShot(folder) ? 0 : 1;
}
