// The main window: the five search modes, the tools, and the one mode window that is open.
#pragma once

#include <QPointer>
#include <QWidget>

#include <string>

#include "app/program.hpp"
#include "common/search_mode.hpp"

class QCloseEvent;
class QDialog;
class QProgressBar;
class QTimer;

namespace pellora::gui {

class CCarvingWindow;
class CModeWindow;
class CQtUi;
class CSearchWindow;
class CWorkerRun;

// The main window: the five search modes, the disk-management tool, the error log and the
// information windows.
class CMainWindow final : public QWidget {
  Q_OBJECT

 public:
  CMainWindow(Program& app, CQtUi& ui, bool system_drives, QWidget* parent = nullptr);
  ~CMainWindow() override;

  // A mode button: Basic and Deep list the drives on the drive-loading worker and then open their
  // window; with log_path that window loads the log once its drives are listed.
  void StartSearchMode(SearchMode mode, const std::string& log_path = {});
  // "Scan Card": the drives are listed as for Basic Search, then the Scan Card window opens.
  void StartScanCard();
  // A recovery log named on the command line opens its mode's window, which loads it. False, after
  // a message that says why, when the file cannot be opened (the program then ends).
  bool OpenCommandLineLog();
  // The open Basic or Deep Search window, if any.
  CSearchWindow* ModeWindow() const;
  // The open Photo, Video or Signature Search window, if any.
  CCarvingWindow* CarvingWindow() const;
  // Closing without the exit question (tests, the end of a screenshot run).
  void CloseWithoutAsking();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void OpenModeWindow(SearchMode mode);
  // Lists the drives on the drive-loading worker, then opens the mode's window (or Scan Card's).
  void LoadDrivesThenOpen(SearchMode mode, bool scan_card);
  void ShowLoadingWindow();
  void CloseLoadingWindow();
  void ShowInformation(const QString& title, const QString& html);
  void ShowReview();

  Program& app_;
  CQtUi& ui_;
  bool system_drives_;
  bool ask_on_close_ = true;
  // The person said Yes to exiting; what still closes first (a stopping search) need not ask again.
  bool exit_confirmed_ = false;
  // Lists the drives before a mode window opens.
  CWorkerRun* drive_loading_ = nullptr;
  QPointer<CModeWindow> mode_window_;
  bool scan_card_ = false;  // the window being opened is Scan Card's
  QPointer<QDialog> loading_;
  QProgressBar* loading_bar_ = nullptr;
  QTimer* loading_timer_ = nullptr;
};

}  // namespace pellora::gui
