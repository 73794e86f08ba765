// The frame the five mode windows share: drive panel, progress area, buttons, stop question, workers.
#include "mode_window.hpp"

#include <QHBoxLayout>
#include <QPushButton>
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

void CModeWindow::Stop() {
  if (!search_run_->Running() || !app_.search.Running()) return;
  if (!app_.ui.AskYesNo(kStopSearchingQuestion, false)) return;
  if (!app_.search.Running()) return;
  StopConfirmed();
}

void CModeWindow::EndWorkers() { CWorkerRun::EndAll(ui_, findChildren<CWorkerRun*>()); }

void CModeWindow::CloseWithoutAsking() {
  ask_on_close_ = false;
  reject();
}

void CModeWindow::reject() {
  EndWorkers();
  QDialog::reject();
}

}  // namespace pellora::gui
