// The "Basic Search" window: the search window of a recognised partition, and Search More Partitions.
#include "basic_search.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/more_partitions.hpp"
#include "app/validate_selection.hpp"
#include "dialogs.hpp"
#include "drive_panel.hpp"
#include "qt_ui.hpp"
#include "result_panel.hpp"
#include "scan_progress.hpp"
#include "search/basic_search.hpp"
#include "worker_run.hpp"

namespace pellora::gui {

CBasicSearch::CBasicSearch(Program& app, CQtUi& ui, bool system_drives, QWidget* parent)
    : CSearchWindow(app, ui, SearchMode::kBasic, system_drives, parent),
      partition_search_(new CWorkerRun(app.search, ui, this)) {
  setWindowTitle("Basic Search");
  setObjectName("CBasicSearch");
  more_ = MakeButton(FromView("Search More Partitions"), this, &Buttons());
  stop_more_ = MakeButton(FromView(kStopSearchingPartitions), this, &Buttons());
  stop_more_->setVisible(false);
  connect(more_, &QPushButton::clicked, this, &CBasicSearch::SearchMorePartitions);
  connect(stop_more_, &QPushButton::clicked, this, &CBasicSearch::StopSearchingPartitions);
}

CBasicSearch::~CBasicSearch() { CBasicSearch::EndWorkers(); }

void CBasicSearch::SetSearching(bool searching) {
  CSearchWindow::SetSearching(searching);
  const bool partitions = partition_search_->Running();
  more_->setEnabled(!searching);
  stop_more_->setVisible(partitions);
  more_->setVisible(!partitions);
  if (partitions) {
    StopButton().setEnabled(false);
    if (searching) stop_more_->setFocus();
  }
}

void CBasicSearch::Start() {
  if (!ReadyToStart() || ValidateBasicStart(app_) != Validation::kValidated) return;
  BeginSearch();
  // The worker fills results of its own and hands them over at its end; nothing of the state's
  // results is touched meanwhile.
  SearchRun().Start(
      [this, request = BeginBasicSearch(app_)](std::stop_token stop) {
        return RunBasicSearch(request, app_.sectors, app_.ui, app_.reporter, std::move(stop));
      },
      [this](BasicSearchResult found) {
        const BasicSearchOutcome outcome = TakeBasicSearchResult(app_, std::move(found));
        EndSearch();
        // Once the tree shows what was found.
        ShowBasicEndMessage(app_, outcome);
      });
}

void CBasicSearch::SearchMorePartitions() {
  if (app_.search.Running() || app_.saving.Running()) return;
  const std::optional<smpparam> disk = SelectedDisk(app_.drive_listing);
  if (!disk) {
    Inform(this, "Please select a disk under \u201cPhysical Drives\u201d to search it for more partitions.");
    return;
  }

  QDialog choose(this);
  choose.setWindowTitle(ProductCaption());
  choose.setObjectName(FromView(kSearchMoreTitle));
  auto* layout = new QVBoxLayout(&choose);
  auto* title = new QLabel(FromView(kSearchMoreTitle), &choose);
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  layout->addWidget(title);
  layout->addWidget(new QLabel(FromView(kSearchMoreText), &choose));
  auto* standard = new QRadioButton(FromView(kStandardModeLabel), &choose);
  auto* advanced = new QRadioButton(FromView(kAdvancedModeLabel), &choose);
  standard->setObjectName(standard->text());
  advanced->setObjectName(advanced->text());
  standard->setChecked(true);
  layout->addWidget(standard);
  layout->addWidget(advanced);
  auto* row = new QHBoxLayout;
  row->addStretch();
  connect(MakeButton(FromView(kSearchMoreContinue), &choose, row), &QPushButton::clicked, &choose, &QDialog::accept);
  connect(MakeButton(FromView(kSearchMoreCancel), &choose, row), &QPushButton::clicked, &choose, &QDialog::reject);
  layout->addLayout(row);
  if (choose.exec() != QDialog::Accepted) return;

  Results().StopFileList();
  const LostPartitionMode mode = advanced->isChecked() ? LostPartitionMode::kAdvanced : LostPartitionMode::kStandard;
  // The worker adds what it finds to a copy of the drive listing, which becomes the window's when
  // it ends.
  const bool started = partition_search_->Start(
      [this, listing = app_.drive_listing, disk = *disk, mode](std::stop_token stop) {
        return pellora::SearchMorePartitions(listing, disk, mode, app_.sectors, app_.ui, app_.reporter,
                                             std::move(stop));
      },
      [this](MorePartitions found) {
        const std::string message = InstallMorePartitions(app_, std::move(found));
        ui_.Flush();
        SetSearching(false);
        Status().clear();
        Drives().ShowListing();
        Drives().SelectFirstDrive();
        app_.ui.ShowMessage(message, kMessageCaption);
      });
  if (!started) return;
  Progress().HoldBar(false);
  SetSearching(true);
  Status().setText(FromView(kSearchingPartitions));
}

void CBasicSearch::reject() {
  // What a partition search would list matters to this window only: on Yes it ends with it.
  if (AsksOnClose() && partition_search_->Running()) {
    if (!ConfirmStopPartitionSearch(app_.ui)) return;
    partition_search_->End();
    SetSearching(false);
  }
  CSearchWindow::reject();
}

void CBasicSearch::StopSearchingPartitions() {
  if (!partition_search_->Running() || !app_.search.Running()) return;
  if (ConfirmStopPartitionSearch(app_.ui)) partition_search_->RequestStop();
}

}  // namespace pellora::gui
