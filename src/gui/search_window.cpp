// What the Basic and Deep Search windows share: the results, their log and "Find in List".
#include "search_window.hpp"

#include <QApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

#include "app/validate_selection.hpp"
#include "common/product.hpp"
#include "dialogs.hpp"
#include "drive_panel.hpp"
#include "find_in_list.hpp"
#include "qt_ui.hpp"
#include "recoverylog/log_messages.hpp"
#include "recoverylog/log_session.hpp"
#include "report_saving.hpp"
#include "result_panel.hpp"
#include "result_tree_model.hpp"
#include "scan_progress.hpp"
#include "wait_dlg.hpp"
#include "worker_run.hpp"

namespace pellora::gui {

namespace {

// Logs are named FILE.DMC; a file manager on this system tells letter case apart.
const char* const kLogFilter = "DMC Files (*.DMC *.dmc)";

}  // namespace

CSearchWindow::CSearchWindow(Program& app, CQtUi& ui, SearchMode mode, bool system_drives, QWidget* parent)
    : CModeWindow(app, ui, mode, system_drives, parent) {
  // BuildContent creates results_, which the connections below use, so it has to run before them.
  BuildFrame(BuildContent(), "Stop");
  save_ = MakeButton("Save Data", this, &Buttons());
  save_log_ = MakeButton("Save Log", this, &Buttons());
  // After a save: what was written, with its digests and where on the drive it came from.
  save_report_ = MakeButton("Save Report...", this, &Buttons());
  // Starts disabled; SetSearching enables it only once results_ holds the report of a save.
  save_report_->setEnabled(false);
  load_log_ = MakeButton("Load Log", this, &Buttons());
  find_button_ = MakeButton("Find in List", this, &Buttons());
  connect(save_, &QPushButton::clicked, this, &CSearchWindow::SaveData);
  connect(save_log_, &QPushButton::clicked, this, &CSearchWindow::SaveLog);
  connect(save_report_, &QPushButton::clicked, this, &CSearchWindow::SaveReport);
  connect(load_log_, &QPushButton::clicked, this, &CSearchWindow::LoadLog);
  connect(find_button_, &QPushButton::clicked, this, &CSearchWindow::FindInList);
  // The result panel's own busy work locks the same controls a search does, and its status texts
  // go to the status line.
  connect(results_, &CResultPanel::BusyChanged, this, &CSearchWindow::SetSearching);
  connect(results_, &CResultPanel::StatusChanged, &Progress().Status(), &QLabel::setText);
}

// The call names this class's EndWorkers outright; inside a destructor no derived override would
// run in any case.
CSearchWindow::~CSearchWindow() { CSearchWindow::EndWorkers(); }

QLabel& CSearchWindow::Status() const { return Progress().Status(); }
CTreeClass& CSearchWindow::ResultView() const { return results_->Tree(); }
CResultTreeModel& CSearchWindow::ResultModel() const { return results_->TreeModel(); }
QTableView& CSearchWindow::FileView() const { return results_->Files(); }
CFileListModel& CSearchWindow::FileModel() const { return results_->FileModel(); }

QWidget* CSearchWindow::BuildContent() {
  auto* split = new QSplitter(Qt::Horizontal, this);
  auto* left = new QSplitter(Qt::Vertical, split);
  auto* drive_column = new QWidget(left);
  auto* drive_layout = new QVBoxLayout(drive_column);
  drive_layout->setContentsMargins(0, 0, 0, 0);
  drive_layout->addWidget(&Drives(), 1);
  // An empty layout under the drive tree, which derived windows fill through DriveExtras().
  drive_extras_ = new QVBoxLayout;
  drive_layout->addLayout(drive_extras_);
  results_ = new CResultPanel(app_, ui_, this);
  left->addWidget(drive_column);
  left->addWidget(&results_->Tree());
  split->addWidget(left);
  split->addWidget(&results_->Files());
  split->setStretchFactor(0, 2);
  split->setStretchFactor(1, 3);
  // Starting widths of 420 and 680 pixels match the 2:3 stretch the splitter keeps when the window
  // resizes.
  split->setSizes({420, 680});
  return split;
}

// The queued invoke makes LoadLog run from the event loop after this call has returned, not inside
// it.
void CSearchWindow::DrivesShown() {
  // A log named on the command line (or handed over by the other mode's window) loads at once.
  if (!app_.command_line_log_path.empty())
    QMetaObject::invokeMethod(this, &CSearchWindow::LoadLog, Qt::QueuedConnection);
}

void CSearchWindow::SetSearching(bool searching) {
  Drives().SetControlsEnabled(!searching);
  results_->SetEnabled(!searching);
  for (QPushButton* button : {&BackButton(), &StartButton(), save_, save_log_, load_log_, find_button_})
    button->setEnabled(!searching);
  save_report_->setEnabled(!searching && results_->LastReport().has_value());
  // Stop needs the search worker itself to be running: busy work of the result panel alone leaves
  // it disabled, and focus moves to it only when it is enabled.
  StopButton().setEnabled(searching && app_.search.Running());
  if (searching && StopButton().isEnabled()) StopButton().setFocus();
}

// False while any work runs; otherwise the file list stops reading the results before a search
// replaces them.
bool CSearchWindow::ReadyToStart() {
  if (WorkRunning(app_)) return false;
  results_->StopFileList();
  return true;
}

void CSearchWindow::BeginSearch() {
  // Find in List works on the results about to be cleared, so it closes first; the new results
  // count as unlogged.
  if (find_) find_->close();
  results_->Clear();
  log_saved_ = false;
  Progress().HoldBar(false);
  SetSearching(true);
  // SetSearching enables Stop only when app_.search.Running() is already true; here it is enabled
  // regardless.
  StopButton().setEnabled(true);
  StopButton().setFocus();
}

void CSearchWindow::EndSearch() {
  ui_.Flush();
  results_->ShowResults();
  SetSearching(false);
  Progress().Status().clear();
  // A held bar keeps where the search stopped; otherwise it is shown full.
  if (!Progress().BarHeld()) Progress().Bar().setValue(Progress().Bar().maximum());
}

void CSearchWindow::StopConfirmed() {
  // The busy cursor lasts only across the stop request made through app_.reporter.Guarded.
  QApplication::setOverrideCursor(Qt::BusyCursor);
  Progress().Status().setText("It may take a while, Please wait...");
  app_.reporter.Guarded("Trying to stop recovery process...", "SR", "7A", [&] { SearchRun().RequestStop(); });
  QApplication::restoreOverrideCursor();
}

void CSearchWindow::SaveData() {
  if (app_.log_loading.Running()) return;
  results_->SaveData();
}

QString CSearchWindow::AskLogPath() {
  QFileDialog dialog(this, "Save Log", QString(), kLogFilter);
  dialog.setObjectName("Save Log");
  // Qt's own dialog rather than the system's; the default suffix is added when the typed name has
  // none.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setDefaultSuffix(FromView(kLogFileExtension));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
    // After a cancelled dialog the window is brought to the front again.
    raise();
    activateWindow();
    return {};
  }
  return dialog.selectedFiles().front();
}

QString CSearchWindow::AskLoadLogPath() {
  QFileDialog dialog(this, "Load Log", QString(), kLogFilter);
  dialog.setObjectName("Load Log");
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().front();
}

// Refused while a log loads or a save runs, or when SaveLogAllowed says no; the file list stops
// reading the results before the dialog opens.
void CSearchWindow::SaveLog() {
  if (app_.log_loading.Running() || app_.saving.Running()) return;
  if (!SaveLogAllowed(app_)) return;
  results_->StopFileList();
  const QString path = AskLogPath();
  if (path.isEmpty()) return;
  SetSearching(true);
  // The worker only reads the results; the window leaves them alone until it has ended.
  const std::optional<bool> written =
      WaitFor(ui_, app_.log_loading, this, "Saving the Recovery scanning Log (index of recovered files and folders)...",
              [this, file = path.toStdString()](std::stop_token) { return SaveRecoveryLog(app_, file); });
  // WaitFor giving no value counts as not written, so log_saved_ keeps its earlier value.
  if (written.value_or(false)) log_saved_ = true;
  SetSearching(false);
  // The file list's verdict checks are asked for again after the write, whether or not it
  // succeeded.
  results_->CheckVerdicts();
}

void CSearchWindow::SaveReport() {
  const std::optional<RecoveryReport>& report = results_->LastReport();
  // Does nothing before a save has left a report, or while a save runs.
  if (!report || app_.saving.Running()) return;
  SaveReportAs(this, app_.ui, *report, app_.save.destination_base);
}

// Unlike SaveLog, writes on this thread without a wait window, so reject has its answer before it
// closes.
bool CSearchWindow::SaveLogNow() {
  if (!SaveLogAllowed(app_)) return false;
  results_->StopFileList();
  const QString path = AskLogPath();
  if (path.isEmpty()) return false;
  const bool written = SaveRecoveryLog(app_, path.toStdString());
  if (written) log_saved_ = true;
  return written;
}

void CSearchWindow::LoadLog() {
  if (app_.log_loading.Running() || app_.saving.Running()) return;
  // A refused load also drops a command-line path, so it is not tried again.
  if (!LoadLogAllowed(app_)) {
    app_.command_line_log_path.clear();
    return;
  }
  // A path from the command line (or from the other mode's window) takes the place of the dialog.
  std::string path = app_.command_line_log_path;
  if (path.empty()) {
    path = AskLoadLogPath().toStdString();
    if (path.empty()) return;
  }
  if (find_) find_->close();
  results_->Clear();
  Progress().HoldBar(false);
  SetSearching(true);
  // The worker reads and checks the log; this thread installs what it read once it has ended.
  const PresentDrives present = PresentDrivesOf(app_.drive_listing);
  LogLoad load = WaitFor(ui_, app_.log_loading, this,
                         "Loading the Recovery scanning Log (index of recovered files and folders)...",
                         [this, path, present, mode = app_.mode.Get()](std::stop_token) {
                           return ReadLogToInstall(app_, path, mode, [present](bool) { return present; });
                         })
                     .value_or(LogLoad{});
  InstallLoadedLog(app_, load);
  // The path named on the command line is used by one load only.
  app_.command_line_log_path.clear();
  // Results read from a log count as already logged, so closing does not ask to save them; any
  // other end leaves them unlogged.
  log_saved_ = load.end == LogLoadEnd::kLoaded;
  ui_.Flush();
  results_->ShowResults();
  SetSearching(false);
  // kSwitchMode: the log names another mode, and SwitchMode hands that mode and the same path on.
  if (load.end == LogLoadEnd::kSwitchMode) emit SwitchMode(load.log_mode, QString::fromStdString(path));
}

void CSearchWindow::FindInList() {
  // Not while a search or a log load changes the results.
  if (app_.search.Running() || app_.log_loading.Running()) return;
  if (!find_) {
    find_ = new CFindInList(*results_, app_.results.tree, ui_, this);
    // WA_DeleteOnClose deletes the dialog when it closes and the QPointer find_ then turns null,
    // so the next call builds a new one.
    find_->setAttribute(Qt::WA_DeleteOnClose);
  }
  find_->show();
  find_->raise();
  find_->activateWindow();
}

void CSearchWindow::EndWorkers() {
  // A save runs on the saving worker behind the saving window: it ends with the window's own runs.
  CWorkerRun::EndAll(ui_, findChildren<CWorkerRun*>(), {&app_.saving});
}

void CSearchWindow::reject() {
  // A search still running is asked about first (CModeWindow::reject); the log once it has ended.
  if (AsksOnClose() && SearchRun().Running()) {
    CModeWindow::reject();
    return;
  }
  // Asked only when nothing runs and AsksToSaveLogOnExit says the results are unlogged.
  if (AsksOnClose() && !app_.search.Running() && !app_.log_loading.Running() && AsksToSaveLogOnExit(app_, log_saved_)) {
    QMessageBox box(this);
    SetUpMessageBox(box, QMessageBox::Question, FromView(kMessageCaption), FromView(kSaveLogOnExitQuestion),
                    {"Yes", "No", "Cancel"}, 0);
    box.exec();
    const int answer = ClickedButton(box);
    // Answer 0 saves and closes only if the log was written; 1 closes without saving; any other
    // answer keeps the window open.
    if (answer == 0 && !SaveLogNow()) return;
    if (answer != 0 && answer != 1) return;
  }
  if (find_) find_->close();
  CModeWindow::reject();
}

}  // namespace pellora::gui
