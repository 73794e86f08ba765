// "Create Image..." in the drive panel, driven as a person would: a drive copied into an image file
// with its map, stopped and started again, and the image then searched instead of the drive.

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTreeWidget>

#include <cstring>
#include <fstream>
#include <functional>

#include "drive_panel.hpp"
#include "gui_driver.hpp"
#include "imaging/map_file.hpp"
#include "imaging_window.hpp"
#include "support/faulty_source.hpp"
#include "support/temp_dir.hpp"

namespace pellora::test {
namespace {

using gui::CImagingWindow;

// Whether the file holds exactly these bytes, read in pieces as cmp does.
bool SameBytes(const std::filesystem::path& file, const std::vector<std::byte>& expected) {
  std::ifstream in(file, std::ios::binary);
  std::vector<char> piece(1 << 20);
  std::size_t at = 0;
  while (in) {
    in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
    const auto got = static_cast<std::size_t>(in.gcount());
    if (got == 0) break;
    if (at + got > expected.size() || std::memcmp(piece.data(), expected.data() + at, got) != 0) return false;
    at += got;
  }
  return at == expected.size();
}

std::vector<std::byte> FileBytes(const std::filesystem::path& file) {
  const std::string text = ReadFile(file);
  std::vector<std::byte> bytes(text.size());
  std::memcpy(bytes.data(), text.data(), text.size());
  return bytes;
}

// Clicks "Create Image..." in window's drive panel and runs use on the imaging window while it is
// open (from a timer, as it is modal); then closes it, stopping a run that is still going (a
// failed check leaves one behind) and releasing held reads.
void WithImagingWindow(QWidget* window, const std::function<void(CImagingWindow&)>& use, HeldReads* held = nullptr) {
  WhenModal(ModalNamed("CImagingWindow"), [use, held](QWidget* modal) {
    QPointer<CImagingWindow> imaging = qobject_cast<CImagingWindow*>(modal);
    use(*imaging);
    if (imaging == nullptr || !imaging->isVisible()) return;
    if (imaging->Running())
      WhenModal(MessageSaying("Do you want to stop imaging?"), [](QWidget* box) { ButtonOf(box, "Yes")->click(); });
    imaging->reject();
    if (held != nullptr) held->Release();
  });
  ButtonOf(window, "Create Image...")->click();
}

// Answers the next message box saying text with OK and counts it in *seen.
void AnswerMessage(const QString& text, const std::shared_ptr<int>& seen) {
  WhenModal(MessageSaying(text), [seen](QWidget* box) {
    ++*seen;
    ButtonOf(box, "OK")->click();
  });
}

// The map on disk: every byte of a drive of `size` bytes copied.
bool MapSaysAllCopied(const std::filesystem::path& map, std::uint64_t size) {
  const MapFileRead read = ReadMapFile(map);
  return read.map && read.map->Extent() == size && read.map->Bytes(BlockStatus::kFinished) == size;
}

}  // namespace

class ImagingWindowTests : public QObject {
  Q_OBJECT

 private slots:
  // Basic -> the card's partition -> Create Image... -> image file -> Start: the image is the card
  // byte for byte, the map says so, and the image is attached and selected for the searches.
  void ACardIsImagedAndItsImageSelected() {
    TempDir dir;
    GuiProgram program(SampleCard());
    QWidget* window = OpenModeWindow(program, "Basic");
    QVERIFY(window != nullptr);
    auto& drives = *window->findChild<gui::CDrivePanel*>();
    QVERIFY(ButtonOf(window, "Create Image...")->isEnabled());
    const std::filesystem::path image = dir / "card.img";
    bool imaged = false;
    WithImagingWindow(window, [&](CImagingWindow& imaging) {
      imaging.ImageField().setText(QString::fromStdString(image.string()));
      QCOMPARE(imaging.MapField().placeholderText(), QString::fromStdString(image.string() + ".map"));
      QVERIFY(imaging.findChild<QLabel*>("map note")->text().startsWith("A new map"));
      auto complete = std::make_shared<int>(0);
      AnswerMessage("Imaging is complete", complete);
      ButtonOf(&imaging, "Start")->click();
      QVERIFY(!ButtonOf(&imaging, "Close")->isEnabled());
      QTRY_VERIFY_WITH_TIMEOUT(*complete == 1, 60000);
      QCOMPARE(imaging.LastResult()->end, ImagingEnd::kFinished);
      QVERIFY(imaging.findChild<QLabel*>("rescued")->text() != "-");
      imaged = true;
    });
    QVERIFY(imaged);
    QVERIFY(SameBytes(image, FileBytes(SampleCard())));
    QVERIFY(MapSaysAllCopied(DefaultMapPath(image), std::filesystem::file_size(SampleCard())));
    // The image is a drive of its own now, and the one selected.
    const auto attached = program.app.devices.ResolveName(image.string());
    QVERIFY(attached.has_value());
    QTRY_VERIFY_WITH_TIMEOUT(drives.SelectedDrivePath() == attached, 20000);
    QVERIFY(drives.Tree()->currentItem()->text(0).startsWith("Partition - 1"));
  }

  // Stop midway keeps a true map; Start again with it reads only the rest and gives the same image.
  void StopThenStartAgainResumes() {
    TempDir dir;
    HeldCardProgram card;
    QWidget* window = OpenModeWindow(card.program, "Basic");
    QVERIFY(window != nullptr);
    const std::filesystem::path image = dir / "card.img";
    bool resumed = false;
    WithImagingWindow(
        window,
        [&](CImagingWindow& imaging) {
          imaging.ImageField().setText(QString::fromStdString(image.string()));
          card.held.Arm();
          ButtonOf(&imaging, "Start")->click();
          QTRY_VERIFY_WITH_TIMEOUT(card.held.Holding(), 20000);
          // No keeps it running; Yes stops it once the held read returns.
          WhenModal(MessageSaying("Do you want to stop imaging?"), [](QWidget* box) { ButtonOf(box, "No")->click(); });
          ButtonOf(&imaging, "Stop")->click();
          QVERIFY(imaging.Running());
          WhenModal(MessageSaying("Do you want to stop imaging?"), [](QWidget* box) { ButtonOf(box, "Yes")->click(); });
          ButtonOf(&imaging, "Stop")->click();
          auto stopped = std::make_shared<int>(0);
          AnswerMessage("Imaging stopped", stopped);
          card.held.Release();
          QTRY_VERIFY_WITH_TIMEOUT(*stopped == 1, 30000);
          QCOMPARE(imaging.LastResult()->end, ImagingEnd::kStopped);
          const ImagingProgress first = imaging.LastResult()->progress;
          QVERIFY(first.rescued > 0 && first.rescued < first.extent);
          const MapFileRead halfway = ReadMapFile(DefaultMapPath(image));
          QVERIFY(halfway.map.has_value());
          QCOMPARE(halfway.map->Bytes(BlockStatus::kFinished), first.rescued);
          QVERIFY(imaging.findChild<QLabel*>("map note")->text().startsWith("This map exists"));

          auto complete = std::make_shared<int>(0);
          AnswerMessage("Imaging is complete", complete);
          ButtonOf(&imaging, "Start")->click();
          QTRY_VERIFY_WITH_TIMEOUT(*complete == 1, 60000);
          resumed = true;
        },
        &card.held);
    QVERIFY(resumed);
    QVERIFY(SameBytes(image, *SampleCardBytes()));
    QVERIFY(MapSaysAllCopied(DefaultMapPath(image), SampleCardBytes()->size()));
  }

  // The close box while imaging runs asks first; Yes stops the run at once, though a read of the
  // card hangs (the read is left to its thread), and the window goes with the map saved as it stood.
  void ClosingWhileImagingAsksAndStopsCleanly() {
    TempDir dir;
    HeldCardProgram card;
    QWidget* window = OpenModeWindow(card.program, "Basic");
    QVERIFY(window != nullptr);
    const std::filesystem::path image = dir / "card.img";
    bool closed = false;
    WithImagingWindow(
        window,
        [&](CImagingWindow& imaging) {
          QPointer<CImagingWindow> guarded = &imaging;
          imaging.ImageField().setText(QString::fromStdString(image.string()));
          card.held.Arm();
          ButtonOf(&imaging, "Start")->click();
          QTRY_VERIFY_WITH_TIMEOUT(card.held.Holding(), 20000);
          WhenModal(MessageSaying("Do you want to stop imaging?"), [](QWidget* box) { ButtonOf(box, "Yes")->click(); });
          imaging.reject();
          QTRY_VERIFY_WITH_TIMEOUT(guarded == nullptr || !guarded->isVisible(), 30000);
          QVERIFY(card.held.Holding());  // the read still hangs
          card.held.Release();
          closed = true;
        },
        &card.held);
    QVERIFY(closed);
    const MapFileRead map = ReadMapFile(DefaultMapPath(image));
    QVERIFY(map.map.has_value());
    QVERIFY(map.map->Bytes(BlockStatus::kFinished) > 0);
    QVERIFY(map.map->Bytes(BlockStatus::kNonTried) > 0);
  }
};

}  // namespace pellora::test

QTEST_MAIN(pellora::test::ImagingWindowTests)
#include "imaging_window_test.moc"
