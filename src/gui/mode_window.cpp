// The frame the five mode windows share: drive panel, progress area, buttons, stop question, workers.
#include "mode_window.hpp"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include "app/modes.hpp"
#include "dialogs.hpp"
#include "drive_panel.hpp"
#include "qt_ui.hpp"
#include "scan_progress.hpp"
#include "worker_run.hpp"

namespace pellora::gui {

CModeWindow::CModeWindow(Program& app, CQtUi& ui, SearchMode mode, bool system_drives, QWidget* parent)
    : QDialog(parent), app_(app), ui_(ui), mode_(mode) {
  setWindowFlag(Qt::WindowMaximizeButtonHint);
  ui_.Rearm();
  ui_.SetDialogParent(this);
  // First, so that the drive tree leads the window's order of focus.
  drives_ = new CDrivePanel(app_, ui_, mode_, system_drives, this);
  search_run_ = new CWorkerRun(app_.search, ui_, this);
  connect(search_run_, &CWorkerRun::Delivering, this, &CModeWindow::SearchEnding);
  connect(search_run_, &CWorkerRun::Delivered, this, &CModeWindow::SearchEnded);
}

CModeWindow::~CModeWindow() {
  CModeWindow::EndWorkers();
  ui_.SetDialogParent(nullptr);
}

void CModeWindow::BuildFrame(QWidget* content, const QString& stop_label) {
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(content, 1);
  progress_ = new CScanProgress(ui_, this);
  layout->addWidget(progress_);
  buttons_ = new QHBoxLayout;
  back_ = MakeButton("Back", this, buttons_);
  buttons_->addStretch();
  // Said from the confirmed Stop until the worker has ended: a read of a card that hangs may keep
  // it a while, and greyed buttons alone would leave the person guessing.
  stopping_ = new QLabel(FromView(kStoppingText), this);
  stopping_->setObjectName("stopping");
  stopping_->setVisible(false);
  buttons_->addWidget(stopping_);
  start_ = MakeButton("Start", this, buttons_);
  stop_ = MakeButton(stop_label, this, buttons_);
  stop_->setEnabled(false);
  layout->addLayout(buttons_);
  connect(back_, &QPushButton::clicked, this, &CModeWindow::reject);
  connect(start_, &QPushButton::clicked, this, [this] { Start(); });
  connect(stop_, &QPushButton::clicked, this, &CModeWindow::Stop);
}

void CModeWindow::ShowDrives() {
  if (!drives_->ShowDrivesOrWait(this)) {
    QMetaObject::invokeMethod(this, &CModeWindow::CloseWithoutAsking, Qt::QueuedConnection);
    return;
  }
  DrivesShown();
}

void CModeWindow::DeviceArrived() { drives_->DeviceArrived(); }

void CModeWindow::FitToScreen() {
  QSize wanted = preferred_size_;
  const QScreen* screen = this->screen() != nullptr ? this->screen() : QGuiApplication::primaryScreen();
  if (screen != nullptr) {
    // Room for the title bar and the frame the window manager adds.
    const int title = style()->pixelMetric(QStyle::PM_TitleBarHeight);
    const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
    wanted = wanted.boundedTo(screen->availableSize() - QSize(2 * frame, title + 2 * frame));
  }
  resize(wanted.expandedTo(minimumSizeHint()));
}

bool CModeWindow::AskStopSearching() {
  QMessageBox box(this);
  SetUpMessageBox(box, QMessageBox::Question, FromView(kMessageCaption), FromView(kStopSearchingQuestion),
                  {"Yes", "No"}, 1);
  stop_question_ = &box;
  box.exec();
  stop_question_ = nullptr;
  return ClickedButton(box) == 0 && search_run_->Running() && app_.search.Running();
}

void CModeWindow::Stop() {
  if (!search_run_->Running() || !app_.search.Running()) return;
  if (AskStopSearching()) StopSearch();
}

void CModeWindow::StopSearch() {
  // The bar stays where the search was stopped; what follows only arranges what was found.
  progress_->HoldBar(true);
  stop_->setEnabled(false);
  stopping_->setVisible(true);
  StopConfirmed();
}

void CModeWindow::SearchEnding() {
  // A stop question still open has nothing left to stop.
  if (stop_question_) stop_question_->reject();
}

void CModeWindow::SearchEnded() {
  stopping_->setVisible(false);
  if (!close_when_search_ends_) return;
  close_when_search_ends_ = false;
  // After what the end showed (its message) is done with.
  QMetaObject::invokeMethod(this, &CModeWindow::reject, Qt::QueuedConnection);
}

void CModeWindow::EndWorkers() { CWorkerRun::EndAll(ui_, findChildren<CWorkerRun*>()); }

void CModeWindow::CloseWithoutAsking() {
  ask_on_close_ = false;
  reject();
}

void CModeWindow::reject() {
  if (ask_on_close_ && search_run_->Running()) {
    // Closing now would drop what the search found: it stops first, and the window closes after.
    if (close_when_search_ends_ || !AskStopSearching()) return;
    close_when_search_ends_ = true;
    StopSearch();
    return;
  }
  EndWorkers();
  QDialog::reject();
}

}  // namespace pellora::gui
