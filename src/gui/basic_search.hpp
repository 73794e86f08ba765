// The "Basic Search" window: the search window of a recognised partition, and Search More Partitions.
#pragma once

#include "search_window.hpp"

class QPushButton;

namespace pellora::gui {

class CWorkerRun;

// The "Basic Search" window: the search window of a recognised partition, with "Search More
// Partitions" for the partitions a disk's table lost. The scan runs on the search worker with
// tables of its own; while it runs the window shows nothing of the results, and it installs what
// the worker hands back when it ends.
class CBasicSearch final : public CSearchWindow {
  Q_OBJECT

 public:
  CBasicSearch(Program& app, CQtUi& ui, bool system_drives, QWidget* parent = nullptr);
  ~CBasicSearch() override;

  void Start() override;
  // "Search More Partitions": the mode dialog, then the search of the selected disk on the search
  // worker; "Stop Searching Partitions" asks and stops it.
  void SearchMorePartitions();
  void StopSearchingPartitions();
  // "Back" and the close box: a partition search still running is asked about first.
  void reject() override;

 protected:
  void SetSearching(bool searching) override;

 private:
  // The search of the selected disk for lost partitions, on the search worker.
  CWorkerRun* partition_search_ = nullptr;
  QPushButton* more_ = nullptr;
  QPushButton* stop_more_ = nullptr;
};

}  // namespace pellora::gui
