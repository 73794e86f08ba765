// The results of the Basic and Deep windows: the result tree, the file list, opening and saving files.
#pragma once

#include <QObject>
#include <QString>

#include <optional>
#include <stop_token>
#include <vector>

#include "app/program.hpp"
#include "common/worker.hpp"
#include "model/file_list.hpp"
#include "model/recovery_report.hpp"
#include "search/file_list_filler.hpp"
#include "state/save_state.hpp"

class QModelIndex;
class QPoint;
class QTableView;
class QWidget;

namespace pellora::gui {

class CFileListModel;
class CQtUi;
class CResultTreeModel;
class CTreeClass;
class CWorkerRun;

// What the Basic and Deep Search windows show of their results: the result tree with check boxes,
// the file list of the selected folder (filled on a short worker), their context menus, saving
// ("Save Data", "Save", "Save All") and opening a file for viewing. The window places the two
// views; the panel keeps them in step with the results.
class CResultPanel final : public QObject {
  Q_OBJECT

 public:
  // The views are made as children of window, which also owns the dialogs of saving.
  CResultPanel(Program& app, CQtUi& ui, QWidget* window);
  ~CResultPanel() override;

  CTreeClass& Tree() const { return *tree_; }
  CResultTreeModel& TreeModel() const { return *tree_model_; }
  QTableView& Files() const { return *files_; }
  CFileListModel& FileModel() const { return *file_model_; }

  // A search or a log load is about to replace the results: nothing is listed or shown of them.
  void Clear();
  // Results arrived: the tree is shown with its first item expanded and selected.
  void ShowResults();
  void SetEnabled(bool enabled);
  // Ends the filling of the file list, if one runs (before anything else reads or writes the results).
  void StopFileList();

  // "Save Data": the ticked folders of the tree, or the rows selected in the file list when nothing
  // is ticked.
  void SaveData();
  // Double-click or "Open": a file line is opened for viewing, a folder line selects its folder.
  void OpenLine(const QModelIndex& index);

  // The report of the last save that ran (its files with their digests and runs), if one has.
  const std::optional<RecoveryReport>& LastReport() const { return last_report_; }

  // No search or log load is replacing the results: they may be read.
  bool CanReadResults() const;
  // The file list of the selected folder is being filled.
  bool FillingFileList() const;
  // Fills the file list of the selected folder again.
  void ListSelectedFolder() { FolderSelected(); }
  // The file list of a folder, read as selecting it reads it. Only reads the results: it may run on
  // a worker while the GUI thread leaves them alone (no file list is being filled meanwhile).
  FileListFill ReadFolder(ItemId item, std::stop_token stop) const;
  // Selects the folder in the tree (its parents expanded) and shows the lines read of it, with no
  // line selected.
  void ShowFolder(ItemId item, FileListFill fill);

 signals:
  // A save runs (true) or ended (false): the window disables what could start other work.
  void BusyChanged(bool busy);
  void StatusChanged(const QString& text);

 private:
  void FolderSelected();
  void ShowFileList(ItemId item, FileListFill fill);
  void SaveRows(bool all);
  void RunSave(SaveSource source, std::vector<FileListRow> rows);
  void ShowFileListMenu(const QPoint& at);
  void ShowTreeMenu(const QPoint& at);

  Program& app_;
  CQtUi& ui_;
  QWidget* window_;
  CTreeClass* tree_ = nullptr;
  CResultTreeModel* tree_model_ = nullptr;
  QTableView* files_ = nullptr;
  CFileListModel* file_model_ = nullptr;
  // Fills the file list of the selected folder on a worker of its own; it only reads the results,
  // which the GUI thread leaves alone meanwhile (a search, a save or a new selection ends it first).
  WorkerSlot file_listing_;
  CWorkerRun* file_lister_ = nullptr;
  // Copies a file for viewing.
  WorkerSlot opening_;
  std::optional<RecoveryReport> last_report_;
  ItemId listed_ = kNoItem;      // the folder whose lines the list shows
  bool showing_folder_ = false;  // ShowFolder selects a folder whose lines it has
};

}  // namespace pellora::gui
