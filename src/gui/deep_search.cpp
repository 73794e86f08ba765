// The "Deep Search" window: a range of sectors read for lost FAT, NTFS and exFAT file systems.
#include "deep_search.hpp"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <ctime>

#include "app/validate_selection.hpp"
#include "dialogs.hpp"
#include "drive_panel.hpp"
#include "qt_ui.hpp"
#include "range_fields.hpp"
#include "result_panel.hpp"
#include "worker_run.hpp"

namespace pellora::gui {

namespace {
// The items of "Search selected Drive's file system as:", in the order validation numbers them.
const char* const kFileSystemItems[] = {"FAT16", "FAT32", "NTFS", "exFAT", "Unknown"};
constexpr int kUnknownItem = 4;
}  // namespace

CDeepSearch::CDeepSearch(Program& app, CQtUi& ui, bool system_drives, QWidget* parent)
    : CSearchWindow(app, ui, SearchMode::kDeep, system_drives, parent) {
  setWindowTitle("Deep Search");
  setObjectName("CDeepSearch");
  range_ = new CRangeFields(this);
  DriveExtras().addWidget(range_);
  connect(&Drives(), &CDrivePanel::DriveSelected, this, &CDeepSearch::ShowRange);
  connect(&Drives(), &CDrivePanel::DrivesReloaded, this, [this] { ShowRange(Drives().SelectedItem()); });
  auto* row = new QHBoxLayout;
  auto* label = new QLabel("Search selected Drive's file system as:", this);
  file_system_ = new QComboBox(this);
  file_system_->setObjectName(label->text());
  for (const char* item : kFileSystemItems) file_system_->addItem(item);
  file_system_->setCurrentIndex(kUnknownItem);
  label->setBuddy(file_system_);
  row->addWidget(label);
  row->addWidget(file_system_);
  row->addStretch();
  DriveExtras().addLayout(row);
}

CDeepSearch::~CDeepSearch() { CDeepSearch::EndWorkers(); }

std::optional<int> CDeepSearch::ChosenFileSystem() const {
  const int chosen = file_system_->currentIndex();
  if (chosen < 0 || chosen == kUnknownItem) return std::nullopt;
  return chosen;
}

void CDeepSearch::ShowRange(std::optional<int> item) {
  if (item) {
    range_->ShowItem(app_.drive_listing, *item);
  } else {
    range_->Clear();
  }
}

void CDeepSearch::Start() {
  if (WorkRunning(app_)) return;
  // The range as typed is checked first, in the words every range search uses.
  const SearchSelectionOutcome range = SelectSearchRange(app_.devices, "Deep Search", range_->Request());
  if (!range.selection) {
    app_.ui.ShowMessage(range.message);
    return;
  }
  if (!ReadyToStart() ||
      !ValidateDeepStart(app_, ChosenFileSystem(),
                         SectorSpan{.start = range.selection->start_sector, .end = range.selection->end_sector}))
    return;
  BeginSearch();
  // The worker fills tables of its own and hands them over at its end; nothing of the state's
  // results is touched meanwhile.
  SearchRun().Start(
      [this, request = BeginDeepSearch(app_, std::time(nullptr))](std::stop_token stop) {
        return RunDeepSearch(request, app_.sectors, app_.ui, app_.reporter, std::move(stop));
      },
      [this](DeepSearchResult found) {
        TakeDeepSearchResult(app_, std::move(found));
        EndSearch();
        // Once the tree shows what was found.
        ShowDeepEndMessage(app_);
      });
}

}  // namespace pellora::gui
