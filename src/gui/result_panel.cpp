// The results of the Basic and Deep windows: the result tree, the file list, opening and saving files.
#include "result_panel.hpp"

#include <QHeaderView>
#include <QMenu>
#include <QTableView>

#include <optional>

#include "app/deep_search_run.hpp"
#include "app/run_report.hpp"
#include "file_list_model.hpp"
#include "qt_ui.hpp"
#include "result_tree_model.hpp"
#include "save/destination_check.hpp"
#include "save/start_save.hpp"
#include "save_dialogs.hpp"
#include "save_end_dlg.hpp"
#include "search/file_list_filler.hpp"
#include "search/recovered_file_preview.hpp"
#include "wait_dlg.hpp"
#include "worker_run.hpp"

namespace pellora::gui {

namespace {

// "%u Byte" below 1 KiB, else "%6.2f %cB" in the largest unit that keeps the value below 1024.
QString OpeningSizeText(std::uint64_t bytes) {
  // Below 1024 the exact count is shown, e.g. 512 gives "512 Byte".
  if (bytes < 1024) return QString("%1 Byte").arg(bytes);
  static constexpr char kUnits[] = "KMGTPEZY";
  double value = static_cast<double>(bytes) / 1024.0;
  std::size_t unit = 0;
  // kUnits holds eight letters and a terminating NUL, so sizeof is 9 and unit stops at 7 ("Y").
  // Example: 3221225472 bytes gives 3145728 K, then 3072 M, then 3 G, which prints "  3.00 GB".
  // 1536 bytes never enters the loop and gives "  1.50 KB".
  while (value >= 1024.0 && unit + 1 < sizeof kUnits - 1) {
    value /= 1024.0;
    ++unit;
  }
  return QString::asprintf("%6.2f %cB", value, kUnits[unit]);
}

}  // namespace

CResultPanel::CResultPanel(Program& app, CQtUi& ui, QWidget* window)
    : QObject(window), app_(app), ui_(ui), window_(window), file_lister_(new CWorkerRun(file_listing_, ui, this)) {
  tree_ = new CTreeClass(window);
  // The model reads app_.results.tree directly, so Clear() and ShowResults() must bracket every
  // replacement of that tree.
  tree_model_ = new CResultTreeModel(app_.results.tree, this);
  tree_->setModel(tree_model_);

  files_ = new QTableView(window);
  files_->setObjectName("files");
  file_model_ = new CFileListModel(this);
  files_->setModel(file_model_);
  files_->setSortingEnabled(true);
  // The list starts sorted by name, ascending.
  files_->sortByColumn(CFileListModel::kName, Qt::AscendingOrder);
  files_->setSelectionBehavior(QAbstractItemView::SelectRows);
  files_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  files_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  files_->setShowGrid(false);
  files_->verticalHeader()->hide();
  // Rows are one text line high plus 6 pixels.
  files_->verticalHeader()->setDefaultSectionSize(window->fontMetrics().height() + 6);
  files_->setContextMenuPolicy(Qt::CustomContextMenu);
  // Columns from kFirstHiddenColumn to the end are kept in the model but never shown.
  for (int column = CFileListModel::kFirstHiddenColumn; column < CFileListModel::kColumnCount; ++column)
    files_->setColumnHidden(column, true);
  // Entry 0 is never read: only columns 1 to 4 get fixed widths.
  const int widths[] = {0, 100, 80, 100, 80};
  for (int column = 1; column < 5; ++column) files_->setColumnWidth(column, widths[column]);
  // The name takes what the other columns leave.
  files_->horizontalHeader()->setSectionResizeMode(CFileListModel::kName, QHeaderView::Stretch);
  files_->horizontalHeader()->setMinimumSectionSize(60);

  // A change of the tree's current item, whether by click, key or code, refills the file list.
  connect(tree_->selectionModel(), &QItemSelectionModel::currentChanged, this, &CResultPanel::FolderSelected);
  connect(tree_, &QWidget::customContextMenuRequested, this, &CResultPanel::ShowTreeMenu);
  connect(files_, &QAbstractItemView::doubleClicked, this, &CResultPanel::OpenLine);
  connect(files_, &QWidget::customContextMenuRequested, this, &CResultPanel::ShowFileListMenu);
}

// The worker's callbacks capture this, so the fill must end before the panel goes away.
CResultPanel::~CResultPanel() { StopFileList(); }

void CResultPanel::Clear() {
  StopFileList();
  file_model_->SetRows({});
  listed_ = kNoItem;
  // The tree shows nothing and reads nothing until ShowResults() resets the model.
  tree_model_->Suspend();
}

void CResultPanel::ShowResults() {
  // The reset happens even for an empty tree, so a suspended model becomes readable again.
  tree_model_->Reset();
  const ItemId first = app_.results.tree.FirstItem();
  if (first == kNoItem) return;
  const QModelIndex top = tree_model_->IndexOf(first);
  tree_->expand(top);
  tree_->setCurrentIndex(top);
}

void CResultPanel::SetEnabled(bool enabled) {
  tree_->setEnabled(enabled);
  files_->setEnabled(enabled);
}

void CResultPanel::FolderSelected() {
  // ShowFolder sets this flag while it selects a folder whose lines it already holds, so no second
  // read starts.
  if (showing_folder_) return;
  // The running fill is ended before the list is emptied, so no late result from the previous
  // folder can land in it.
  StopFileList();
  file_model_->SetRows({});
  listed_ = kNoItem;
  const ItemId item = CResultTreeModel::ItemOf(tree_->currentIndex());
  // While a search or log load replaces the results, the list stays empty and the worker is not
  // started.
  if (item == kNoItem || !CanReadResults()) return;
  // The first callback reads the folder under the stop token, the second receives the FileListFill
  // and puts its rows in the list.
  file_lister_->Start([this, item](std::stop_token stop) { return ReadFolder(item, std::move(stop)); },
                      [this, item](FileListFill fill) { ShowFileList(item, std::move(fill)); });
}

bool CResultPanel::FillingFileList() const { return file_lister_->Running(); }

bool CResultPanel::CanReadResults() const { return !app_.search.Running() && !app_.log_loading.Running(); }

FileListFill CResultPanel::ReadFolder(ItemId item, std::stop_token stop) const {
  return ReadFileList(app_, item, std::move(stop));
}

void CResultPanel::ShowFileList(ItemId item, FileListFill fill) {
  // KeepFileListFill is called before the rows are moved out of fill.
  KeepFileListFill(app_, fill);
  // Reading the folder's directory may have named its lost child folders.
  tree_model_->TitlesChanged(item);
  file_model_->SetRows(std::move(fill.rows));
  // listed_ records which folder the visible rows belong to.
  listed_ = item;
}

void CResultPanel::ShowFolder(ItemId item, FileListFill fill) {
  const QModelIndex index = tree_model_->IndexOf(item);
  // An item that is unknown, or a model that is suspended, gives an invalid index and nothing is
  // shown.
  if (!index.isValid()) return;
  StopFileList();
  // Every ancestor is expanded so the selected folder is visible in the tree.
  for (QModelIndex up = index.parent(); up.isValid(); up = up.parent()) tree_->expand(up);
  // The folder's lines are at hand: selecting it reads nothing again.
  showing_folder_ = true;
  tree_->setCurrentIndex(index);
  showing_folder_ = false;
  tree_->scrollTo(index);
  // No line starts out selected in the new list.
  files_->setCurrentIndex({});
  ShowFileList(item, std::move(fill));
}

// A filler that met a failure waits on its report window: ending the run lets it go before the join.
void CResultPanel::StopFileList() { file_lister_->End(); }

void CResultPanel::OpenLine(const QModelIndex& index) {
  // Nothing opens without results or while a search runs.
  if (!index.isValid() || app_.results.tree.Empty() || app_.search.Running()) return;
  const FileListRow line = file_model_->Row(index.row());
  // A folder line selects its folder in the tree, which lists it through FolderSelected.
  if (line.IsFolder()) {
    const QModelIndex folder = tree_model_->IndexOf(line.tree_item);
    if (folder.isValid()) {
      tree_->expand(folder.parent());
      tree_->setCurrentIndex(folder);
    }
    return;
  }
  // The filler is ended before the opening worker starts.
  StopFileList();
  const QString opening =
      QString("Opening File : %1 - %2").arg(OpeningSizeText(line.size), QString::fromStdString(line.name));
  emit StatusChanged(opening);
  // The copy is written on a short worker of its own, from the volume the line was listed from;
  // "Stop" ends it at its next read.
  WaitFor(
      ui_, opening_, window_, opening,
      [this, line](std::stop_token stop) {
        // The open runs inside app_.reporter.Guarded with this message, on the worker that WaitFor
        // runs, which receives the stop token.
        app_.reporter.Guarded("Trying to open selected recovered file...", "OF", "6A",
                              [&] { OpenRecoveredFile(app_, line, stop); });
        return true;
      },
      true);
  // The status line is cleared once WaitFor has returned.
  emit StatusChanged({});
}

void CResultPanel::SaveData() {
  const bool rows_selected = files_->selectionModel()->hasSelection();
  // SaveDataSource chooses between the ticked tree and the selected rows.
  if (SaveDataSource(app_.results.tree, rows_selected) == SaveSource::kSelectedRows) {
    SaveRows(false);
  } else {
    RunSave(SaveSource::kCheckedTree, {});
  }
}

void CResultPanel::SaveRows(bool all) {
  // "Save All" selects every row first, so the selection shows what is being saved.
  if (all) files_->selectAll();
  std::vector<FileListRow> rows;
  // The view uses file_model_ with no proxy, so a view row is a model row.
  for (const QModelIndex& index : files_->selectionModel()->selectedRows())
    rows.push_back(file_model_->Row(index.row()));
  RunSave(SaveSource::kSelectedRows, std::move(rows));
}

void CResultPanel::RunSave(SaveSource source, std::vector<FileListRow> rows) {
  // A save or log load already running makes the request do nothing, with no message.
  if (app_.saving.Running() || app_.log_loading.Running()) return;
  if (!SaveAllowed(app_, source, rows.size())) return;
  StopFileList();
  emit BusyChanged(true);
  CDestinationDlg destination(
      QString::fromStdString(app_.save.destination_base.string()), app_.save.keep_dates,
      [this](const QString& folder) { return CheckDestination(app_, folder.toStdString()); }, window_);
  // Cancelling clears destination_base, so the next destination window opens with an empty field
  // and Browse starts in the home folder.
  if (destination.exec() != QDialog::Accepted) {
    app_.save.destination_base.clear();
    emit BusyChanged(false);
    return;
  }
  // The check box's state is kept for the next save.
  app_.save.keep_dates = destination.KeepDates();
  SaveRequest request;
  request.source = source;
  request.rows = std::move(rows);
  request.destination = destination.Folder().toStdString();
  // Every save keeps its report ("Save Report..."): the digests are taken as the files are written.
  app_.save.report = true;
  app_.save.reported.clear();
  RecoveryReport report = StartReport(app_, app_.current_device_path, PELLORA_VERSION);
  // When StartSave fails, last_report_ keeps the previous report.
  if (StartSave(app_, std::move(request))) {
    CSavingDlg saving(
        ui_, [this] { return app_.saving.Running(); }, window_);
    ExecOver(ui_, saving, window_);
    // The worker is joined after the window closes and before its reported files are moved into
    // the report.
    app_.saving.Join();
    report.files = std::move(app_.save.reported);
    app_.save.reported.clear();
    EndReport(report, SaveOutcomeText(app_.save));
    // The new report replaces the previous one only for a save that actually started.
    last_report_ = std::move(report);
    // A save that did not write everything must not end in silence: say which files and why.
    if (NeedsSaveEndWindow(app_.save)) {
      CSaveEndDlg end(app_.save, window_);
      end.exec();
    }
  }
  emit StatusChanged({});
  emit BusyChanged(false);
}

void CResultPanel::ShowFileListMenu(const QPoint& at) {
  // No menu appears during a search or over an empty list.
  if (app_.search.Running() || file_model_->rowCount() == 0) return;
  QMenu menu(window_);
  QAction* open = menu.addAction("Open");
  menu.addSeparator();
  QAction* save = menu.addAction("Save");
  QAction* save_all = menu.addAction("Save All");
  QAction* chosen = menu.exec(files_->viewport()->mapToGlobal(at));
  // A dismissed menu returns null, which matches none of the actions.
  if (chosen == open) OpenLine(files_->currentIndex());
  if (chosen == save) SaveRows(false);
  if (chosen == save_all) SaveRows(true);
}

void CResultPanel::ShowTreeMenu(const QPoint& at) {
  if (app_.search.Running() || app_.results.tree.Empty()) return;
  QMenu menu(window_);
  QAction* save = menu.addAction("Save");
  // "Save" on the tree always saves the ticked tree, whatever rows are selected.
  if (menu.exec(tree_->viewport()->mapToGlobal(at)) == save) RunSave(SaveSource::kCheckedTree, {});
}

}  // namespace pellora::gui
