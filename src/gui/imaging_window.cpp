// "Create Image...": a failing drive copied into an image file with a rescue map, its progress drawn.
#include "imaging_window.hpp"

#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <filesystem>
#include <utility>

#include "common/duration_text.hpp"
#include "dialogs.hpp"
#include "map_bar.hpp"
#include "qt_ui.hpp"
#include "storage/size_text.hpp"
#include "worker_run.hpp"

namespace pellora::gui {

namespace {

constexpr std::string_view kStopImagingQuestion = "Do you want to stop imaging?";

QString Size(std::uint64_t bytes) { return QString::fromStdString(SizeText(bytes)); }

// A label whose text a person may select and copy (paths, messages).
QLabel* ValueLabel(QWidget* parent, const QString& name) {
  auto* label = new QLabel("-", parent);
  label->setObjectName(name);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

}  // namespace

CImagingWindow::CImagingWindow(Program& app, CQtUi& ui, DeviceEntry drive, const QString& drive_label, QWidget* parent)
    : QDialog(parent), app_(app), ui_(ui), drive_(std::move(drive)) {
  setObjectName("CImagingWindow");
  setWindowTitle("Create Image");
  // run_ is a raw pointer that the destructor ends and deletes by hand, so the worker is joined
  // before slot_, the slot it runs on, is destroyed.
  run_ = new CWorkerRun(slot_, ui, this);
  auto* layout = new QVBoxLayout(this);

  auto* advice = new QLabel(
      "A failing card can stop answering at any read. Copy it once into an image file on another drive, then "
      "search the image: every readable byte is kept, and the map records what is still to read, so that a "
      "stopped or interrupted copy goes on where it was.",
      this);
  advice->setWordWrap(true);
  layout->addWidget(advice);

  auto* fields = new QFormLayout;
  auto* drive_name = ValueLabel(this, "drive");
  drive_name->setText(drive_label);
  fields->addRow("Drive :", drive_name);

  auto* image_row = new QHBoxLayout;
  image_ = new QLineEdit(this);
  image_->setObjectName("image");
  image_->setPlaceholderText("The image file to write, on another drive");
  image_row->addWidget(image_);
  QPushButton* browse_image = MakeButton("Browse...", this, image_row);
  fields->addRow("Image file :", image_row);

  auto* map_row = new QHBoxLayout;
  map_ = new QLineEdit(this);
  map_->setObjectName("map file");
  map_row->addWidget(map_);
  QPushButton* browse_map = MakeButton("Browse Map...", this, map_row);
  fields->addRow("Map file :", map_row);
  map_note_ = new QLabel(this);
  map_note_->setObjectName("map note");
  map_note_->setWordWrap(true);
  fields->addRow("", map_note_);

  retries_ = new QSpinBox(this);
  retries_->setObjectName("retries");
  // Up to 1000 retry passes; the spin box starts at 0, so by default no retry pass is made.
  retries_->setRange(0, 1000);
  retries_->setToolTip("Passes over the unreadable sectors once everything else is read");
  fields->addRow("Retries :", retries_);
  layout->addLayout(fields);

  bar_ = new CMapBar(this);
  layout->addWidget(bar_);
  layout->addWidget(MakeMapLegend(this));
  done_ = new QProgressBar(this);
  // The bar counts in thousandths, not percent, so ShowProgress can set done * 1000 and the bar
  // moves in finer steps than the "%p%" text shows.
  done_->setRange(0, 1000);
  done_->setValue(0);
  done_->setFormat("%p%");
  layout->addWidget(done_);

  auto* figures = new QGridLayout;
  phase_ = ValueLabel(this, "phase");
  rescued_ = ValueLabel(this, "rescued");
  unreadable_ = ValueLabel(this, "unreadable");
  errors_ = ValueLabel(this, "read errors");
  rate_ = ValueLabel(this, "rate");
  left_ = ValueLabel(this, "time left");
  // Six caption and value pairs go into two rows of three. Pair i takes row i / 3, column (i % 3)
  // * 2 for its caption and the next column for its value. For example, "Read errors :" (i = 3)
  // lands in row 1, columns 0 and 1.
  const std::pair<const char*, QLabel*> cells[] = {
      {"Pass :", phase_},         {"Rescued :", rescued_}, {"Unreadable :", unreadable_},
      {"Read errors :", errors_}, {"Rate :", rate_},       {"Time left :", left_}};
  for (int i = 0; i < 6; ++i) {
    figures->addWidget(new QLabel(cells[i].first, this), i / 3, (i % 3) * 2);
    figures->addWidget(cells[i].second, i / 3, (i % 3) * 2 + 1);
  }
  // Only the value columns stretch, so the captions keep their natural width.
  for (int column : {1, 3, 5}) figures->setColumnStretch(column, 1);
  layout->addLayout(figures);

  message_ = ValueLabel(this, "message");
  // Clears the "-" that ValueLabel puts in, so no message shows before the first run.
  message_->setText({});
  message_->setWordWrap(true);
  layout->addWidget(message_);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  start_ = MakeButton("Start", this, buttons);
  stop_ = MakeButton("Stop", this, buttons);
  close_ = MakeButton("Close", this, buttons);
  layout->addLayout(buttons);
  // These widgets are locked while a run goes. Stop is left out because SetRunning enables it the
  // opposite way.
  settings_ = {image_, map_, browse_image, browse_map, retries_, start_, close_};

  connect(start_, &QPushButton::clicked, this, &CImagingWindow::Start);
  connect(stop_, &QPushButton::clicked, this, &CImagingWindow::Stop);
  connect(close_, &QPushButton::clicked, this, &CImagingWindow::reject);
  connect(browse_image, &QPushButton::clicked, this, &CImagingWindow::BrowseImage);
  connect(browse_map, &QPushButton::clicked, this, &CImagingWindow::BrowseMap);
  // Either field changing changes the map path that is used, so the placeholder and the note are
  // worked out again.
  connect(image_, &QLineEdit::textChanged, this, &CImagingWindow::ShowMapNote);
  connect(map_, &QLineEdit::textChanged, this, &CImagingWindow::ShowMapNote);
  auto* timer = new QTimer(this);
  connect(timer, &QTimer::timeout, this, &CImagingWindow::TakeProgress);
  // The worker only stores its latest report under mutex_. This 100 ms timer takes that report on
  // the GUI thread, so widgets are touched only there, and reports that come between two ticks are
  // never drawn.
  timer->start(100);

  // Fills the note and placeholder once for the empty fields, since textChanged has not fired yet.
  ShowMapNote();
  SetRunning(false);
  // Width 760, height as much as the layout asks for.
  resize(760, sizeHint().height());
}

CImagingWindow::~CImagingWindow() {
  // A run still going when the window goes is stopped and joined here (the engine saves the map),
  // before the slot it runs on goes.
  run_->End();
  delete run_;
}

bool CImagingWindow::Running() const { return run_->Running(); }

// A typed map path wins. Without one, the path comes from DefaultMapPath of the image. With both
// fields empty the path is empty, and Start refuses before that matters.
std::filesystem::path CImagingWindow::MapPath() const {
  const QString map = map_->text().trimmed();
  if (!map.isEmpty()) return map.toStdString();
  const QString image = image_->text().trimmed();
  return image.isEmpty() ? std::filesystem::path() : DefaultMapPath(image.toStdString());
}

void CImagingWindow::ShowMapNote() {
  const std::filesystem::path map = MapPath();
  // The placeholder shows the path that will be used while the field stays empty.
  map_->setPlaceholderText(map.empty() ? "The image's name with .map" : QString::fromStdString(map.string()));
  // With the error_code overload, exists does not throw. A failing check counts as "does not
  // exist", so the new-map note shows.
  std::error_code error;
  if (map.empty()) {
    map_note_->setText({});
  } else if (std::filesystem::exists(map, error)) {
    map_note_->setText("This map exists: imaging goes on where it stopped, and only what is not read yet is read.");
  } else {
    map_note_->setText("A new map is written; keep it with the image to go on later.");
  }
}

void CImagingWindow::BrowseImage() {
  const QString file =
      QFileDialog::getSaveFileName(this, "Image File", image_->text(), "Disk images (*.img *.dd *.raw);;All files (*)",
                                   nullptr, QFileDialog::DontConfirmOverwrite);
  if (!file.isEmpty()) image_->setText(file);
}

void CImagingWindow::BrowseMap() {
  // The dialog starts from the path MapPath would use now.
  const QString file = QFileDialog::getSaveFileName(this, "Map File", QString::fromStdString(MapPath().string()),
                                                    "Map files (*.map *.log);;All files (*)", nullptr,
                                                    QFileDialog::DontConfirmOverwrite);
  if (!file.isEmpty()) map_->setText(file);
}

void CImagingWindow::SetRunning(bool running) {
  for (QWidget* setting : settings_) setting->setEnabled(!running);
  stop_->setEnabled(running);
}

void CImagingWindow::Start() {
  // A second Start while a run goes does nothing, even though the button is disabled then.
  if (Running()) return;
  const QString image = image_->text().trimmed();
  if (image.isEmpty()) {
    Inform(this, "Choose the image file to write first (on another drive than the one imaged).");
    return;
  }
  ImagingJob job;
  job.drive = drive_;
  // Questions the engine asks during the run go to ui_ as yes/no questions with No as the default.
  job.ask = [&ui = ui_](std::string_view question) { return ui.AskYesNo(question, false); };
  job.image = image.toStdString();
  job.map = MapPath();
  job.options.retries = retries_->value();
  job.options.command_line = "Pellora Create Image of " + drive_.path + " to " + job.image.string();
  {
    std::lock_guard lock(mutex_);
    // Drops a report left over from the last run, so the timer cannot draw it over the new run.
    reported_.reset();
  }
  message_->setText("Imaging " + QString::fromStdString(drive_.path) + "...");
  // The first lambda runs on the worker. It owns the moved job and stores each progress report
  // under mutex_. The second lambda passes the ImagingResult to Ended. When the run does not
  // start, the settings stay enabled.
  const bool started = run_->Start(
      [this, job = std::move(job)](std::stop_token stop) {
        return RunImaging(
            job,
            [this](const ImagingProgress& progress) {
              std::lock_guard lock(mutex_);
              reported_ = progress;
            },
            std::move(stop));
      },
      [this](ImagingResult result) { Ended(std::move(result)); });
  if (started) SetRunning(true);
}

bool CImagingWindow::AskStop() {
  QMessageBox box(this);
  // Button 0 is "Yes" and button 1, "No", is the default, so Enter does not stop imaging.
  SetUpMessageBox(box, QMessageBox::Question, "Message", FromView(kStopImagingQuestion), {"Yes", "No"}, 1);
  box.exec();
  return ClickedButton(box) == 0;
}

void CImagingWindow::Stop() {
  // Running is checked again after the question, because the run can end while the box is open.
  if (!Running() || !AskStop() || !Running()) return;
  stop_->setEnabled(false);
  message_->setText(FromView(kStoppingText));
  // This only asks the run to stop. The settings come back in Ended, once the worker has returned.
  run_->RequestStop();
}

void CImagingWindow::reject() {
  if (!Running()) {
    QDialog::reject();
    return;
  }
  // A close while already waiting for the end does nothing. If the run ended during the question,
  // the window closes at once.
  if (close_when_ended_ || !AskStop() || !Running()) {
    if (!Running()) QDialog::reject();
    return;
  }
  // The window stays until the run has ended, so that the GUI thread never waits on a read.
  close_when_ended_ = true;
  stop_->setEnabled(false);
  message_->setText(FromView(kStoppingText));
  run_->RequestStop();
}

void CImagingWindow::TakeProgress() {
  std::optional<ImagingProgress> progress;
  {
    std::lock_guard lock(mutex_);
    // Swapping empties reported_, so the same report is not drawn again at every tick, and the
    // lock is held only for the swap.
    progress.swap(reported_);
  }
  if (progress) ShowProgress(*progress);
}

void CImagingWindow::ShowProgress(const ImagingProgress& p) {
  phase_->setText(QString("%1 (pass %2)").arg(FromView(MapPhaseName(p.phase))).arg(p.pass));
  rescued_->setText(Size(p.rescued));
  unreadable_->setText(Size(p.unreadable));
  errors_->setText(QString::number(p.read_errors));
  // A rate of zero or less shows "-".
  rate_->setText(p.rate > 0 ? Size(static_cast<std::uint64_t>(p.rate)) + "/s" : "-");
  left_->setText(p.seconds_left ? QString::fromStdString(DurationText(*p.seconds_left)) : "-");
  // The tried share of the drive is (rescued + unreadable) / extent, and an extent of 0 gives 0
  // rather than a division by zero. For example, 3 GiB rescued plus 1 GiB unreadable out of 8 GiB
  // gives 0.5, and the bar is set to 500.
  const double done = p.extent == 0 ? 0 : static_cast<double>(p.rescued + p.unreadable) / static_cast<double>(p.extent);
  done_->setValue(static_cast<int>(done * 1000));
  // Without a picture, the bar keeps the one it drew last.
  if (p.picture) bar_->SetPicture(p.picture);
}

void CImagingWindow::Ended(ImagingResult result) {
  {
    std::lock_guard lock(mutex_);
    // A report stored just before the end is dropped, so the next tick cannot paint over the final
    // figures.
    reported_.reset();
  }
  // A refused run leaves the figures as they were.
  if (result.end != ImagingEnd::kRefused) ShowProgress(result.progress);
  // The map may exist now, so the note can switch to "goes on where it stopped".
  ShowMapNote();
  SetRunning(false);
  result_ = result;
  QString text = QString::fromStdString(result.message);
  if (result.end == ImagingEnd::kFinished)
    text +=
        "\n\nThe image is opened as a drive and selected: search it, not the card, so that the card is not read "
        "again.";
  message_->setText(text);
  // Only a finished run hands the image over. whole_disk is true when the imaged drive is a disk.
  if (result.end == ImagingEnd::kFinished)
    emit ImageMade(image_->text().trimmed(), QString::fromStdString(MapPath().string()),
                   drive_.kind == DeviceKind::kDisk);
  // If closing was asked during the run, the window now closes without a message box.
  if (close_when_ended_) {
    QDialog::reject();
  } else {
    Inform(this, text, result.end == ImagingEnd::kFinished ? "Create Image" : "Message");
  }
}

}  // namespace pellora::gui
