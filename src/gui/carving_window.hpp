// What Photo, Video and Signature Search share: range, destination, information list, the search.
#pragma once

#include <functional>
#include <optional>
#include <stop_token>

#include "app/carving_modes.hpp"
#include "app/program.hpp"
#include "app/search_selection.hpp"
#include "carved_type_model.hpp"
#include "mode_window.hpp"
#include "model/recovery_report.hpp"
#include "qt_ui.hpp"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace pellora::gui {

class CRangeFields;

// What Photo, Video and Signature Search share: the drive tree and its range fields, the
// information list, the destination with "Browse", the progress area, and the buttons "Start"
// (twice: the first click checks the drive and range, the second starts), "Stop Search", "Open
// Containing Folder" and "Back". The search runs on the search worker; the window follows it from
// what CQtUi hands over and takes its report when it ends.
class CCarvingWindow : public CModeWindow {
  Q_OBJECT

 public:
  ~CCarvingWindow() override;

  CRangeFields& Range() const { return *range_; }
  QListWidget& Information() const { return *information_; }
  QLineEdit& Destination() const { return *destination_; }
  // The types of the search with what was found of each.
  CCarvedTypeModel& TypeModel() const { return *types_; }
  // A search runs, or has not yet been handed back.
  bool Searching() const;

  void Start() override;
  void OpenContainingFolder();
  // "Save Report...": the report of the last search, once one has run.
  void SaveReport();
  const std::optional<RecoveryReport>& LastReport() const { return last_report_; }

 protected:
  // type_columns: the columns of the mode's type table.
  CCarvingWindow(Program& app, CQtUi& ui, bool system_drives, SearchMode mode, CCarvedTypeModel::Columns type_columns,
                 QWidget* parent);

  Program& App() const { return app_; }
  // Where a mode puts its own controls, below the destination.
  QVBoxLayout& ModeArea() const { return *mode_area_; }
  // Opens a carved file with the desktop's program for it.
  void OpenCarvedFile(const QString& path);

  // The first click has checked the drive and the range.
  virtual void SelectionChecked() {}
  // The second click, on the GUI thread: the search checked and ready for its worker, or nothing
  // when it is refused (the message said why). The type table is set up for the search here.
  virtual std::optional<CarvingJob> PrepareSearch(CarvingRequest& request) = 0;
  // Lists what the search finished (the type table counts it by itself).
  virtual void ListFiles(const QList<CarvedFile>& files) = 0;
  virtual void SetModeControlsEnabled(bool enabled) = 0;
  void StopConfirmed() override;

 private:
  QWidget* BuildContent();
  void DriveSelected(std::optional<int> item);
  void ForgetSelection();
  bool CheckSelection();
  void StartSearch();
  void OnSearchEnded(const CarvingReport& report);
  void SetSearching(bool searching);
  void Browse();

  QString search_type_;  // "Photo Search", "Video Search", "Signature Search"
  // What the first click checked; the next click starts the search.
  std::optional<SearchSelection> selection_;

  CRangeFields* range_ = nullptr;
  QListWidget* information_ = nullptr;
  QWidget* destination_row_ = nullptr;
  QLineEdit* destination_ = nullptr;
  QPushButton* browse_ = nullptr;
  QCheckBox* cut_at_format_end_ = nullptr;
  QLabel* verdicts_ = nullptr;
  QVBoxLayout* mode_area_ = nullptr;
  CCarvedTypeModel* types_ = nullptr;
  QPushButton* open_folder_ = nullptr;
  QPushButton* save_report_ = nullptr;
  // The report of the search running (its start), then of the last one that ran.
  std::optional<RecoveryReport> running_report_;
  std::optional<RecoveryReport> last_report_;
  bool stop_asked_ = false;  // the person asked the running search to stop
};

}  // namespace pellora::gui
