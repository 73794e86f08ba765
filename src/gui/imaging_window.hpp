// "Create Image...": a failing drive copied into an image file with a rescue map, its progress drawn.
#pragma once

#include <QDialog>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>

#include "app/program.hpp"
#include "common/worker.hpp"
#include "imaging/imaging_engine.hpp"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;

namespace pellora::gui {

class CMapBar;
class CQtUi;
class CWorkerRun;

// Images one drive: the image file, its map (an existing map is continued), the retries; Start,
// Stop and Close. The run goes on a worker of its own; the window shows its progress as it comes
// and the map as blocks. A run that ends with the whole drive tried hands the image over by
// ImageMade, so that searches read the image and not the card again.
class CImagingWindow final : public QDialog {
  Q_OBJECT

 public:
  CImagingWindow(Program& app, CQtUi& ui, DeviceEntry drive, const QString& drive_label, QWidget* parent = nullptr);
  ~CImagingWindow() override;

  QLineEdit& ImageField() const { return *image_; }
  QLineEdit& MapField() const { return *map_; }
  bool Running() const;
  // How the last run ended; nothing before the first end.
  const std::optional<ImagingResult>& LastResult() const { return result_; }
  // Shows a run's state as if it were running (the screenshot program).
  void ShowProgress(const ImagingProgress& progress);

  // The close box and Escape: while imaging runs, asks first, then stops and closes once the run
  // has ended (the map is saved by then).
  void reject() override;

 signals:
  // The run ended with every sector of the drive tried: the image is ready to be searched.
  void ImageMade(const QString& image, const QString& map, bool whole_disk);

 private:
  void Start();
  void Stop();
  bool AskStop();
  void BrowseImage();
  void BrowseMap();
  void ShowMapNote();
  void TakeProgress();
  void Ended(ImagingResult result);
  void SetRunning(bool running);
  std::filesystem::path MapPath() const;

  Program& app_;
  CQtUi& ui_;
  DeviceEntry drive_;
  WorkerSlot slot_;
  CWorkerRun* run_ = nullptr;
  bool close_when_ended_ = false;
  std::optional<ImagingResult> result_;

  // The worker's latest report, taken by the GUI thread's timer.
  std::mutex mutex_;
  std::optional<ImagingProgress> reported_;

  QLineEdit* image_ = nullptr;
  QLineEdit* map_ = nullptr;
  QLabel* map_note_ = nullptr;
  QSpinBox* retries_ = nullptr;
  CMapBar* bar_ = nullptr;
  QProgressBar* done_ = nullptr;
  QLabel* phase_ = nullptr;
  QLabel* rescued_ = nullptr;
  QLabel* unreadable_ = nullptr;
  QLabel* errors_ = nullptr;
  QLabel* rate_ = nullptr;
  QLabel* left_ = nullptr;
  QLabel* message_ = nullptr;
  QPushButton* start_ = nullptr;
  QPushButton* stop_ = nullptr;
  QPushButton* close_ = nullptr;
  QList<QWidget*> settings_;
};

}  // namespace pellora::gui
