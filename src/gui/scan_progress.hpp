// The progress area of a scanning window: the bar, the sectors, the status line and the hint.
#pragma once

#include <QWidget>

#include "common/time_left.hpp"

class QLabel;
class QProgressBar;

namespace pellora::gui {

class CQtUi;

// The progress area of a scanning window: the bar, "Searching from sectors" with the current
// sector and the total, the status line and the hint, kept up to date from the worker's reports
// as CQtUi hands them over.
class CScanProgress final : public QWidget {
  Q_OBJECT

 public:
  CScanProgress(CQtUi& ui, QWidget* parent = nullptr);

  QProgressBar& Bar() const { return *bar_; }
  QLabel& Status() const { return *status_; }
  QLabel& Hint() const { return *hint_; }
  // A field of UiText.
  void ShowText(int field, const QString& text);
  // While held, the bar stays where it is whatever is reported: from the stop of a search (what
  // follows only arranges and lists what it found) until the window starts other work.
  void HoldBar(bool hold) { bar_held_ = hold; }
  bool BarHeld() const { return bar_held_; }
  // Whether the time left is told beside the status line, from the bar's progress and rate (once it
  // is steady); each change starts the estimate over.
  void SetTimeLeftShown(bool shown);
  QLabel& TimeLeft() const { return *time_left_; }

 private:
  QProgressBar* bar_ = nullptr;
  QLabel* current_sector_ = nullptr;
  QLabel* total_sectors_ = nullptr;
  QLabel* search_range_ = nullptr;
  QLabel* status_ = nullptr;
  QLabel* hint_ = nullptr;
  QLabel* time_left_ = nullptr;
  bool bar_held_ = false;
  bool time_left_shown_ = false;
  TimeLeftEstimate estimate_;
};

}  // namespace pellora::gui
