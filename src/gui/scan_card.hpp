// The "Scan Card" window: one Start finds everything on a card, by name where anything gives the
// name, by content otherwise.
#pragma once

#include <memory>

#include "app/scan_card.hpp"
#include "search_window.hpp"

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
  // What the last scan found (the parts other than the one shown, the carved files), if one ended.
  const ScanCardResult* Found() const { return found_.get(); }

 private:
  std::unique_ptr<ScanCardResult> found_;
};

}  // namespace pellora::gui
