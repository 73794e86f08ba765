// "Save Log" and "Load Log" of the Scan Card window: the whole result of a scan, never one search's.
#include <cerrno>

#include "app/scan_card_log.hpp"
#include "dialogs.hpp"
#include "qt_ui.hpp"
#include "recoverylog/log_messages.hpp"
#include "recoverylog/log_session.hpp"
#include "scan_card.hpp"
#include "wait_dlg.hpp"
#include "worker_run.hpp"

namespace pellora::gui {

bool CScanCard::SaveLogNow() {
  if (!found_ || found_->Empty() || SearchRun().Running()) {
    app_.ui.ShowMessage(kSaveLogNothingScanned);
    return false;
  }
  const std::optional<int> item = app_.drive_listing.tree.FindDrive(device_path_);
  if (!item) return false;
  const QString path = AskLogPath();
  if (path.isEmpty()) return false;
  // The files found by content are known by where they lie on the card; the log holds no copy.
  const bool written = SaveScanCardLog(app_, *item, path.toStdString(), *found_);
  if (written) SetLogSaved(true);
  return written;
}

void CScanCard::SaveLog() {
  if (app_.log_loading.Running() || app_.saving.Running()) return;
  SaveLogNow();
}

void CScanCard::LoadLog() {
  if (!ReadyToStart()) return;
  const std::string path = AskLoadLogPath().toStdString();
  if (path.empty()) return;
  // Only the table and the searches' trees are read here; the card is read by Start's worker.
  auto log = std::make_shared<ScanCardLog>(ReadScanCardLog(path, PresentDrivesOfListing(app_.drive_listing), ui_));
  if (log->end == LogLoadEnd::kCannotOpen) app_.ui.ShowMessage(LogCannotBeOpenedText(path, errno));
  if (log->end != LogLoadEnd::kLoaded) return;
  log_item_ = app_.drive_listing.tree.FindDrive(log->device_path);
  if (!log_item_) return;
  log_to_show_ = std::move(log);
  Start();
  // What a log gave back is logged already.
  SetLogSaved(true);
}

}  // namespace pellora::gui
