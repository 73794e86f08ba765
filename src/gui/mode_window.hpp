// The frame the five mode windows share: drive panel, progress area, buttons, stop question, workers.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QSize>
#include <QString>

#include "app/program.hpp"
#include "common/search_mode.hpp"

class QHBoxLayout;
class QLabel;
class QMessageBox;
class QPushButton;

namespace pellora::gui {

class CDrivePanel;
class CQtUi;
class CScanProgress;
class CWorkerRun;

// What every mode window is: the drive panel, the window's own area, the progress area and the row
// of buttons ("Back", "Start", the stop button, then the window's own), the question before a stop,
// and the window work it runs (CWorkerRun), all ended before the window goes. While it is open it
// owns the dialogs of CQtUi. A mode adds its area, its buttons and how it starts.
class CModeWindow : public QDialog {
  Q_OBJECT

 public:
  ~CModeWindow() override;

  SearchMode Mode() const { return mode_; }
  CDrivePanel& Drives() const { return *drives_; }
  CScanProgress& Progress() const { return *progress_; }

  // What opening the window does once the drives are listed: the tree with a drive selected, and
  // the no-device window when there is none (giving up there closes the window).
  void ShowDrives();
  // A device arrived: the no-device window, when it is up, searches for drives again.
  void DeviceArrived();
  // "Start".
  virtual void Start() = 0;
  // The stop button: asks first, and stops the search only on Yes.
  void Stop();
  // "Back" and the close box. While the search runs, they ask the stop question first: No keeps
  // the window, Yes stops the search and the window closes once it has handed over what it found.
  void reject() override;
  // Closes without the questions reject may ask (the main window is closing, or a log switches
  // windows).
  void CloseWithoutAsking();
  // A close was asked for while the search ran: the window closes once the search has stopped.
  bool ClosesAfterSearch() const { return close_when_search_ends_; }
  // Sizes the window before it shows: its preferred size, made smaller to fit the screen it opens
  // on (a 1280 x 720 laptop screen included), never below what its controls need.
  void FitToScreen();

 signals:
  // A log of another mode was chosen and the person agreed to switch: that mode's window loads it.
  void SwitchMode(pellora::SearchMode mode, const QString& log_path);

 protected:
  CModeWindow(Program& app, CQtUi& ui, SearchMode mode, bool system_drives, QWidget* parent);

  // Lays the window out: content (which holds the drive panel) above the progress area, then the
  // buttons with the stop button labelled stop_label. The window's own buttons follow in Buttons().
  void BuildFrame(QWidget* content, const QString& stop_label);
  QHBoxLayout& Buttons() const { return *buttons_; }
  QPushButton& BackButton() const { return *back_; }
  QPushButton& StartButton() const { return *start_; }
  QPushButton& StopButton() const { return *stop_; }
  // The window's search, on the search worker.
  CWorkerRun& SearchRun() const { return *search_run_; }
  // Whether reject asks its questions (CloseWithoutAsking turns them off).
  bool AsksOnClose() const { return ask_on_close_; }
  // The size the window opens with where the screen has room for it.
  void SetPreferredSize(QSize size) { preferred_size_ = size; }

  // The drives are shown (a search window then loads a log named on the command line).
  virtual void DrivesShown() {}
  // The person said Yes to the stop question while the search runs.
  virtual void StopConfirmed() = 0;
  // Stops and joins every worker the window started: its runs and those of its panels.
  virtual void EndWorkers();

  Program& app_;
  CQtUi& ui_;

 private:
  // "Do you want to stop searching?"; closed as No when the search ends by itself meanwhile.
  bool AskStopSearching();
  void StopSearch();
  // The search's end is about to be handed over / has been.
  void SearchEnding();
  void SearchEnded();

  SearchMode mode_;
  QSize preferred_size_{1100, 700};
  bool ask_on_close_ = true;
  // The person closed the window while the search ran and agreed to stop it.
  bool close_when_search_ends_ = false;
  QPointer<QMessageBox> stop_question_;
  CDrivePanel* drives_ = nullptr;
  CWorkerRun* search_run_ = nullptr;
  CScanProgress* progress_ = nullptr;
  QHBoxLayout* buttons_ = nullptr;
  QPushButton* back_ = nullptr;
  QPushButton* start_ = nullptr;
  QPushButton* stop_ = nullptr;
  QLabel* stopping_ = nullptr;
};

}  // namespace pellora::gui
