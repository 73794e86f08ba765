// What Photo, Video and Signature Search share: range, destination, information list, the search.
#include "carving_window.hpp"

#include <QCheckBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

#include <filesystem>

#include "app/run_report.hpp"
#include "common/search_mode.hpp"
#include "common/shell_open.hpp"
#include "dialogs.hpp"
#include "drive_panel.hpp"
#include "range_fields.hpp"
#include "report_saving.hpp"
#include "scan_progress.hpp"
#include "worker_run.hpp"

namespace pellora::gui {

CCarvingWindow::CCarvingWindow(Program& app, CQtUi& ui, bool system_drives, SearchMode mode,
                               CCarvedTypeModel::Columns type_columns, QWidget* parent)
    : CModeWindow(app, ui, mode, system_drives, parent), search_type_(FromView(SearchModeLabel(mode))) {
  setWindowTitle(search_type_);
  types_ = new CCarvedTypeModel(std::move(type_columns), CarvedTypeTable(TypeRowMatch::kExact), this);
  BuildFrame(BuildContent(), "Stop Search");
  open_folder_ = MakeButton("Open Containing Folder", this, &Buttons());
  connect(open_folder_, &QPushButton::clicked, this, &CCarvingWindow::OpenContainingFolder);
  // After a search: the files it wrote, with their digests and where on the drive they came from.
  save_report_ = MakeButton("Save Report...", this, &Buttons());
  save_report_->setEnabled(false);
  connect(save_report_, &QPushButton::clicked, this, &CCarvingWindow::SaveReport);
  connect(browse_, &QPushButton::clicked, this, &CCarvingWindow::Browse);
  connect(&Drives(), &CDrivePanel::DriveSelected, this, &CCarvingWindow::DriveSelected);
  connect(range_, &CRangeFields::RangeEdited, this, &CCarvingWindow::ForgetSelection);
  connect(&ui_, &CQtUi::FilesCarved, this, [this](const QList<CarvedFile>& files) {
    ListFiles(files);
    types_->Count(files);
  });
  SetPreferredSize({1180, 760});
}

CCarvingWindow::~CCarvingWindow() { CModeWindow::EndWorkers(); }

bool CCarvingWindow::Searching() const { return SearchRun().Running(); }

QWidget* CCarvingWindow::BuildContent() {
  auto* split = new QSplitter(Qt::Horizontal, this);

  auto* left = new QWidget(split);
  auto* left_layout = new QVBoxLayout(left);
  left_layout->setContentsMargins(0, 0, 0, 0);
  left_layout->addWidget(&Drives(), 1);
  range_ = new CRangeFields(left);
  left_layout->addWidget(range_);
  split->addWidget(left);

  auto* right = new QWidget(split);
  auto* right_layout = new QVBoxLayout(right);
  right_layout->setContentsMargins(0, 0, 0, 0);
  information_ = new QListWidget(right);
  information_->setObjectName("information");
  information_->setSelectionMode(QAbstractItemView::NoSelection);
  information_->setFocusPolicy(Qt::NoFocus);
  information_->setFixedHeight(6 * fontMetrics().height() + 12);
  right_layout->addWidget(information_);

  destination_row_ = new QWidget(right);
  auto* destination_layout = new QHBoxLayout(destination_row_);
  destination_layout->setContentsMargins(0, 0, 0, 0);
  destination_layout->addWidget(new QLabel("Destination :", destination_row_));
  destination_ = new QLineEdit(destination_row_);
  destination_->setObjectName("destination");
  destination_->setPlaceholderText("The folder on another drive that takes the recovered files");
  destination_layout->addWidget(destination_, 1);
  browse_ = MakeButton("Browse", destination_row_, destination_layout);
  // The destination is asked for once the drive and range are checked.
  destination_row_->hide();
  right_layout->addWidget(destination_row_);

  mode_area_ = new QVBoxLayout;
  // Off: every file runs in whole sectors to the next signature or its type's maximum size.
  cut_at_format_end_ = new QCheckBox("Cut files at the end of their format", right);
  cut_at_format_end_->setObjectName(cut_at_format_end_->text());
  cut_at_format_end_->setChecked(true);
  mode_area_->addWidget(cut_at_format_end_);
  right_layout->addLayout(mode_area_, 1);
  // After a search: how many of its files checked whole, damaged or not at all.
  verdicts_ = new QLabel(right);
  verdicts_->setObjectName("verdicts");
  verdicts_->hide();
  right_layout->addWidget(verdicts_);
  split->addWidget(right);
  split->setStretchFactor(0, 2);
  split->setStretchFactor(1, 5);
  split->setSizes({340, 840});
  return split;
}

void CCarvingWindow::DriveSelected(std::optional<int> item) {
  if (item) {
    range_->ShowItem(app_.drive_listing, *item);
  } else {
    range_->Clear();
  }
  ForgetSelection();
}

void CCarvingWindow::ForgetSelection() {
  if (Searching()) return;
  selection_.reset();
  information_->clear();
}

bool CCarvingWindow::CheckSelection() {
  SearchSelectionOutcome outcome = SelectSearchRange(app_.devices, search_type_.toStdString(), range_->Request());
  if (!outcome.selection) {
    app_.ui.ShowMessage(outcome.message);
    return false;
  }
  selection_ = std::move(outcome.selection);
  app_.current_device_path = selection_->device_path;
  information_->clear();
  for (const auto& [label, value] : selection_->information)
    information_->addItem(QString::fromStdString(label + value));
  destination_row_->show();
  SelectionChecked();
  return true;
}

void CCarvingWindow::Start() {
  if (Searching() || app_.search.Running()) return;
  if (!selection_) {
    CheckSelection();
    return;
  }
  StartSearch();
}

void CCarvingWindow::StartSearch() {
  CarvingRequest request;
  request.range = {selection_->device_path, selection_->start_sector, selection_->end_sector};
  request.destination = destination_->text().trimmed().toStdString();
  request.options.cut_at_format_end = cut_at_format_end_->isChecked();
  // The save window's "Keep the original dates" holds for carved photos too.
  request.keep_dates = app_.save.keep_dates;
  // Every search keeps its report ("Save Report..."): the digests are taken as the files are written.
  request.options.digests = true;
  std::optional<CarvingJob> job = PrepareSearch(request);
  if (!job) return;
  running_report_ = StartReport(app_, selection_->device_path, PELLORA_VERSION);
  stop_asked_ = false;
  const bool started = SearchRun().Start(
      [&app = app_, job = std::move(*job)](std::stop_token stop) { return RunCarving(app, job, std::move(stop)); },
      [this](const CarvingReport& report) { OnSearchEnded(report); });
  if (!started) {
    running_report_.reset();
    return;
  }
  Progress().HoldBar(false);
  SetSearching(true);
}

void CCarvingWindow::OnSearchEnded(const CarvingReport& report) {
  // The files finished last reach the lists before the final counts.
  ui_.Flush();
  if (report.started && running_report_) {
    running_report_->files = ReportedCarvedFiles(report.files);
    // A stop nobody asked for is a failure (a full destination, Cancel when the drive went away).
    EndReport(*running_report_, CarvingOutcomeText(report.stopped, report.stopped && !stop_asked_));
    last_report_ = std::move(running_report_);
  }
  running_report_.reset();
  SetSearching(false);
  // The worker's own table, now that it is done with it.
  if (report.started) {
    types_->SetTable(report.types);
    QString summary = QString::fromStdString(VerdictSummary(report.types));
    if (VerdictTotals(report.types)[static_cast<std::size_t>(VerdictKind::kDamaged)] > 0)
      summary += " \u2014 the damaged files are named in the error log";
    verdicts_->setText(summary);
    verdicts_->show();
  }
}

void CCarvingWindow::SetSearching(bool searching) {
  Drives().SetControlsEnabled(!searching);
  range_->setEnabled(!searching);
  destination_row_->setEnabled(!searching);
  cut_at_format_end_->setEnabled(!searching);
  StartButton().setEnabled(!searching);
  BackButton().setEnabled(!searching);
  StopButton().setEnabled(searching);
  SetModeControlsEnabled(!searching);
  save_report_->setEnabled(!searching && last_report_.has_value());
  if (searching) StopButton().setFocus();
}

void CCarvingWindow::StopConfirmed() {
  StopButton().setEnabled(false);
  stop_asked_ = true;
  // The worker stops at its next sector; the pending file is closed with what it has.
  SearchRun().RequestStop();
}

void CCarvingWindow::OpenContainingFolder() {
  const std::filesystem::path destination(destination_->text().trimmed().toStdString());
  ShellOpen(app_.ui, (destination / kCarvingRootFolder).string(), false, app_.launcher);
}

void CCarvingWindow::SaveReport() {
  if (!last_report_ || Searching()) return;
  const std::filesystem::path destination(destination_->text().trimmed().toStdString());
  SaveReportAs(this, app_.ui, *last_report_, destination / kCarvingRootFolder);
}

void CCarvingWindow::OpenCarvedFile(const QString& path) {
  if (path.isEmpty()) return;
  ShellOpen(app_.ui, path.toStdString(), false, app_.launcher);
}

void CCarvingWindow::Browse() {
  const QString folder = QFileDialog::getExistingDirectory(this, "Browse", destination_->text().trimmed());
  if (!folder.isEmpty()) destination_->setText(folder);
}

}  // namespace pellora::gui
