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

class QPushButton;

namespace pellora::gui {

// The window of the one road: the drive panel and Start; while the scan runs, its step and the
// running count of what it found; at its end the files found by name as the search windows show
// them (folder tree, file list with the deleted mark), "Save Data" for them, and the files found
// by content counted by type.
class CScanCard final : public CSearchWindow {
  Q_OBJECT

 public:
  CScanCard(Program& app, CQtUi& ui, bool system_drives, QWidget* parent = nullptr);
  ~CScanCard() override;

  void Start() override;
  // "Save Found by Content": the files found by content go flat per type into a folder named after
  // the card and the day, inside the folder the person picks (never on the card).
  void SaveFoundByContent();
  // What the last scan found (the parts other than the one shown, the carved files), if one ended.
  const ScanCardResult* Found() const { return found_.get(); }
  // "Save Log" / "Load Log": the scan's whole result as a log, and a scan's log shown as the scan
  // that wrote it (scan_card_log.cpp).
  void SaveLog() override;
  void LoadLog() override;

 private:
  void SetSearching(bool searching) override;
  // Back, the close box and a second scan drop the files found by content that were not saved
  // (they lie in the scan's own folder): they ask first. True when there are none or on Yes.
  bool MayDropCarved();
  void reject() override;
  bool SaveLogNow() override;

  std::unique_ptr<ScanCardResult> found_;
  std::string card_name_;
  std::string device_path_;
  std::filesystem::path work_;  // where the scan writes what it carves, removed with the window
  QPushButton* save_carved_ = nullptr;
  // Load Log: the log read, and its drive, for Start to show instead of scanning.
  std::shared_ptr<ScanCardLog> log_to_show_;
  std::optional<int> log_item_;
};

}  // namespace pellora::gui
