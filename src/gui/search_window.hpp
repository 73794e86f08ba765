// What the Basic and Deep Search windows share: the results, their log and "Find in List".
#pragma once

#include <QPointer>
#include <QString>

#include <vector>

#include "fat/found_partition.hpp"
#include "mode_window.hpp"
#include "recoverylog/recovery_log.hpp"

class QLabel;
class QPushButton;
class QTableView;
class QVBoxLayout;

namespace pellora::gui {

class CFindInList;
class CFileListModel;
class CResultPanel;
class CResultTreeModel;
class CTreeClass;

// What the Basic and Deep Search windows share: the drive tree, the results (tree and file list),
// the progress and texts of the scan, "Stop", "Save Data", "Save Log", "Save Report...", "Load Log", "Find in List"
// and the question about the log when the window closes with results nobody logged. Each window
// adds how it starts its search.
class CSearchWindow : public CModeWindow {
  Q_OBJECT

 public:
  CSearchWindow(Program& app, CQtUi& ui, SearchMode mode, bool system_drives, QWidget* parent = nullptr);
  ~CSearchWindow() override;

  CResultPanel& Results() const { return *results_; }
  CTreeClass& ResultView() const;
  CResultTreeModel& ResultModel() const;
  QTableView& FileView() const;
  CFileListModel& FileModel() const;

  void SaveData();
  // Scan Card logs its whole result instead of one search's.
  virtual void SaveLog();
  // "Save Report...": the report of the last save, once one has run.
  void SaveReport();
  virtual void LoadLog();
  void FindInList();
  // "Back" and the close box: asks to save the log of unlogged results first.
  void reject() override;
  bool LogSaved() const { return log_saved_; }

 protected:
  // Below the drive tree: a window's own controls (the range and file-system fields of Deep Search).
  QVBoxLayout& DriveExtras() const { return *drive_extras_; }
  QLabel& Status() const;

  virtual void SetSearching(bool searching);
  // Start's first step: nothing else may run, and the file list stops reading the results.
  bool ReadyToStart();
  // A search starts: the results shown so far go, the controls are disabled.
  void BeginSearch();
  // The search ended and its results are the state's: they are shown (its end message follows).
  void EndSearch();
  void DrivesShown() override;
  void StopConfirmed() override;
  void EndWorkers() override;
  // The save-file dialog of "Save Log"; empty when cancelled.
  QString AskLogPath();
  // The open-file dialog of "Load Log"; empty when cancelled.
  QString AskLoadLogPath();
  // The exit prompt's save: on this thread. False when nothing was written.
  virtual bool SaveLogNow();
  void SetLogSaved(bool saved) { log_saved_ = saved; }

 private:
  QWidget* BuildContent();

  bool log_saved_ = false;
  CResultPanel* results_ = nullptr;
  QPointer<CFindInList> find_;
  QVBoxLayout* drive_extras_ = nullptr;
  QPushButton* save_ = nullptr;
  QPushButton* save_log_ = nullptr;
  QPushButton* save_report_ = nullptr;
  QPushButton* load_log_ = nullptr;
  QPushButton* find_button_ = nullptr;
};

}  // namespace pellora::gui
