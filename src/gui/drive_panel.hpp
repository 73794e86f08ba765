// The drive tree of a mode window, with the details of the selected drive and the tools to list again.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <optional>

#include "app/program.hpp"

class QCheckBox;
class QPushButton;
class QTreeWidget;

namespace pellora::gui {

class CNoDeviceDlg;
class CQtUi;
class CWorkerRun;

// The drive tree of a mode window: the removable disks with their partitions and, with "Show
// Logical Drives" ticked, the volumes; the details rows of the selected item; "Refresh List" and
// "Open Disk Image..." (an image attached as a removable disk or volume, as a card in a reader) and
// "Create Image..." (the selected drive copied into an image file, which is then attached).
// The window learns the selection from DriveSelected; the drives are listed again on the
// drive-loading worker, and the listing it hands back is installed here.
class CDrivePanel final : public QWidget {
  Q_OBJECT

 public:
  CDrivePanel(Program& app, CQtUi& ui, SearchMode mode, bool system_drives, QWidget* parent = nullptr);

  // Lists the drives again from the machine and the attached images, on the worker; DrivesReloaded
  // follows once they are shown. False when a listing runs already.
  bool Reload();
  // Shows what app.drive_listing holds (after a listing on a worker).
  void ShowListing();
  bool HasDrives() const;
  // Selects the first partition of the last disk listed, else the first drive.
  void SelectFirstDrive();
  // The selected drive item (its id in the listing's tree); nothing when none is selected.
  std::optional<int> SelectedItem() const;
  void SetControlsEnabled(bool enabled);
  // The tree itself, for tests that click in it.
  QTreeWidget* Tree() const { return tree_; }
  // Shows the listing with its first drive selected; when it holds none, the no-device window
  // (owned by owner) waits for one. False when the person gave up waiting.
  bool ShowDrivesOrWait(QWidget* owner);
  // A device arrived: the no-device window, when it is up, searches as its button does.
  void DeviceArrived();
  // "Open Disk Image...": asks for an image and how to attach it (dialogs over parent), then lists
  // the drives again.
  void OpenDiskImage(QWidget* parent);
  // Attaches an image file as a removable disk (whole_disk) or a logical volume, lists the drives
  // again and selects it (its first partition, when it has one). False with a message when the
  // file cannot be used (shown over parent, or over the panel).
  bool AttachImage(const QString& file, bool whole_disk, QWidget* parent = nullptr, const QString& map = {});
  // The whole disk or volume of the selected item (a partition's disk), as the drive map names it.
  std::optional<std::string> SelectedDrivePath() const;

 signals:
  void DrivesReloaded();
  // The selection changed: the selected drive item, or nothing.
  void DriveSelected(std::optional<int> item);

 private:
  void Selected();
  void CreateImage();
  // After a listing: selects the drive an image was just attached as.
  void SelectAttached();

  Program& app_;
  CWorkerRun* reload_ = nullptr;
  SearchMode mode_;
  bool system_drives_;
  QTreeWidget* tree_ = nullptr;
  QTreeWidget* details_ = nullptr;
  QCheckBox* logical_ = nullptr;
  QPushButton* create_image_ = nullptr;
  CQtUi& ui_;
  QString attached_;  // an image attached and not yet selected in a listing
  QPointer<CNoDeviceDlg> no_device_;
};

// Shown when a mode window lists no drive: advice, "Search for drive..." (lists the drives again
// after 3 seconds), "Open Disk Image..." and "Back". It goes on as soon as the drives listed hold one.
class CNoDeviceDlg final : public QDialog {
  Q_OBJECT

 public:
  explicit CNoDeviceDlg(CDrivePanel& drives, QWidget* parent = nullptr);
  // A device arrived: search as the button does.
  void Search();

 private:
  // The drives were listed again (by a search or after an image was attached): go on when one is there.
  void Searched();

  CDrivePanel& drives_;
  bool searching_ = false;
};

}  // namespace pellora::gui
