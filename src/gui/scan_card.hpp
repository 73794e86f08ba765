// The "Scan Card" window: one Start finds everything on a card, by name where anything gives the
// name, by content otherwise.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/scan_card.hpp"
#include "app/scan_card_log.hpp"
#include "search_window.hpp"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QTabWidget;
class QTableView;

namespace pellora::gui {

class CScanFilesFilter;
class CScanFilesModel;
class CScanThumbnails;

// The window of the one road: the drive panel and Start; while the scan runs, its step, the running
// count of what it found and the time left; at its end everything it found: the thumbnails of the
// photos and videos with a preview of the selected photo, every file of every part of the card and
// the files found by content in one list (with the deleted mark and the verdict), filters, and the
// total of what is ticked; the part of the card with the most files also as the search windows show
// it (folder tree, file list), with "Save Data" for it.
class CScanCard final : public CSearchWindow {
  Q_OBJECT

 public:
  CScanCard(Program& app, CQtUi& ui, bool system_drives, QWidget* parent = nullptr);
  ~CScanCard() override;

  void Start() override;
  // "Save Found by Content": the ticked files found by content go flat per type into a folder named
  // after the card and the day, inside the folder the person picks (never on the card).
  void SaveFoundByContent();
  // What the last scan found (the parts other than the one shown, the carved files), if one ended.
  const ScanCardResult* Found() const { return found_.get(); }
  // "Save Log" / "Load Log": the scan's whole result as a log, and a scan's log shown as the scan
  // that wrote it (scan_card_log.cpp).
  void SaveLog() override;
  void LoadLog() override;

  // The result view.
  CScanFilesModel& Files() const { return *files_; }
  CScanFilesFilter& FilesShown() const { return *filter_; }
  CScanThumbnails& ThumbnailsShown() const { return *thumbnails_; }
  QListView& ThumbnailView() const { return *grid_; }
  QTableView& AllFilesView() const { return *table_; }
  QTabWidget& ResultTabs() const { return *tabs_; }
  QLabel& TickedTotal() const { return *ticked_; }
  QLabel& Preview() const { return *preview_; }
  QComboBox& KindFilter() const { return *kind_; }
  QCheckBox& DeletedOnly() const { return *deleted_only_; }
  QCheckBox& WholeOnly() const { return *whole_only_; }
  QCheckBox& DateRange() const { return *date_range_; }
  QDateEdit& DateFrom() const { return *date_from_; }
  QDateEdit& DateTo() const { return *date_to_; }
  QLineEdit& NameSearch() const { return *name_search_; }

 private:
  void SetSearching(bool searching) override;
  // Back, the close box and a second scan drop the files found by content that were not saved
  // (they lie in the scan's own folder): they ask first. True when there are none or on Yes.
  bool MayDropCarved();
  void reject() override;
  void EndWorkers() override;
  // Ends the thumbnail and verdict work of the result view.
  void StopFileWork();

  // The tabs of the result view take the file list's place, with the filters above them.
  void BuildResultView();
  void ApplyFilter();
  // The scan's files go into the result view, read through the part each was found on.
  void ShowFound();
  void ShowPreview(const QModelIndex& index);
  // The volumes and results of a part: the state's for the part shown in the folder tree.
  const FoundVolumes* PartVolumes(std::size_t part) const;
  const RecoveredResults* PartResults(std::size_t part) const;
  bool SaveLogNow() override;

  std::unique_ptr<ScanCardResult> found_;
  std::optional<std::size_t> installed_part_;        // the part whose results and volumes the state holds
  const FoundVolumes* installed_volumes_ = nullptr;  // ... while the state still holds these
  std::string card_name_;
  std::string device_path_;
  std::filesystem::path work_;  // where the scan writes what it carves, removed with the window
  QPushButton* save_carved_ = nullptr;
  CScanFilesModel* files_ = nullptr;
  CScanFilesFilter* filter_ = nullptr;
  CScanThumbnails* thumbnails_ = nullptr;
  QTabWidget* tabs_ = nullptr;
  QListView* grid_ = nullptr;
  QTableView* table_ = nullptr;
  QLabel* preview_ = nullptr;
  QLabel* ticked_ = nullptr;
  QComboBox* kind_ = nullptr;
  QCheckBox* deleted_only_ = nullptr;
  QCheckBox* whole_only_ = nullptr;
  QCheckBox* date_range_ = nullptr;
  QDateEdit* date_from_ = nullptr;
  QDateEdit* date_to_ = nullptr;
  QLineEdit* name_search_ = nullptr;
  int preview_row_ = -1;  // the row of the list the preview waits for
  // Load Log: the log read, and its drive, for Start to show instead of scanning.
  std::shared_ptr<ScanCardLog> log_to_show_;
  std::optional<int> log_item_;
};

}  // namespace pellora::gui
