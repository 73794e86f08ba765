// The drive tree of a mode window, with the details of the selected drive and the tools to list again.
#include "drive_panel.hpp"

#include <functional>

#include <QCheckBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include "app/attached_drives.hpp"
#include "app/load_drives.hpp"
#include "common/product.hpp"
#include "dialogs.hpp"
#include "imaging_window.hpp"
#include "storage/drive_details.hpp"
#include "worker_run.hpp"

namespace pellora::gui {

namespace {
// Each tree item keeps its drive tree id under this role. Shows the program's drive listing as a
// tree of items whose ids map back into app_.drive_listing. Reload reads a fresh listing through a
// worker run, replaces the listing, rebuilds the tree and emits DrivesReloaded. Selecting an item
// updates the listing's selection and fills the details. Attaching an image stores its name in
// attached_, so that the next DrivesReloaded selects it. CNoDeviceDlg waits modally for a drive,
// and no_device_ points at it only while it runs.
constexpr int kItemRole = Qt::UserRole + 1;

}  // namespace

// reload_ runs on the program's drive_loading worker. Reload refuses a second listing while one is
// under way.
CDrivePanel::CDrivePanel(Program& app, CQtUi& ui, SearchMode mode, bool system_drives, QWidget* parent)
    : QWidget(parent),
      app_(app),
      reload_(new CWorkerRun(app.drive_loading, ui, this)),
      mode_(mode),
      system_drives_(system_drives),
      ui_(ui) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  tree_ = new QTreeWidget(this);
  tree_->setObjectName("drives");
  tree_->setHeaderHidden(true);
  layout->addWidget(tree_, 3);
  details_ = new QTreeWidget(this);
  details_->setObjectName("details");
  details_->setColumnCount(2);
  details_->setHeaderLabels({"Details", ""});
  details_->setRootIsDecorated(false);
  details_->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  // Room for a partition's rows without a scroll bar: where the window is short, the drive tree
  // above gives way first.
  constexpr int kDetailRows = 8;
  // Header, plus eight rows of font height plus 4, plus both frames. With a 16-pixel font, that is
  // the header plus 160 plus 2 frames.
  details_->setMinimumHeight(details_->header()->sizeHint().height() +
                             kDetailRows * (details_->fontMetrics().height() + 4) + 2 * details_->frameWidth());
  layout->addWidget(details_, 2);
  auto* row = new QHBoxLayout;
  logical_ = new QCheckBox("Show Logical Drives", this);
  logical_->setObjectName(logical_->text());
  logical_->setChecked(true);
  row->addWidget(logical_);
  row->addStretch();
  QPushButton* refresh = MakeButton("Refresh List", this);
  QPushButton* image = MakeButton("Open Disk Image...", this);
  create_image_ = MakeButton("Create Image...", this);
  create_image_->setToolTip("Copy the selected drive into an image file once, then search the image");
  // Stays off until a selection resolves to a device path.
  create_image_->setEnabled(false);
  row->addWidget(refresh);
  layout->addLayout(row);
  // The image buttons get a row of their own, so that the panel stays narrow beside a mode's area.
  auto* images = new QHBoxLayout;
  images->addStretch();
  images->addWidget(image);
  images->addWidget(create_image_);
  layout->addLayout(images);

  connect(tree_, &QTreeWidget::itemSelectionChanged, this, &CDrivePanel::Selected);
  connect(refresh, &QPushButton::clicked, this, &CDrivePanel::Reload);
  connect(logical_, &QCheckBox::toggled, this, &CDrivePanel::Reload);
  connect(image, &QPushButton::clicked, this, [this] { OpenDiskImage(this); });
  connect(create_image_, &QPushButton::clicked, this, &CDrivePanel::CreateImage);
  // After every listing, an image that was just attached is selected.
  connect(this, &CDrivePanel::DrivesReloaded, this, &CDrivePanel::SelectAttached);
}

bool CDrivePanel::Reload() {
  const bool logical = logical_->isChecked();
  const bool started = reload_->Start(
      [this, logical](std::stop_token) {
        // If the guarded read never assigns, the listing holds only the mode's label.
        DriveListing listing(std::string(SearchModeLabel(mode_)));
        app_.reporter.Guarded("Reload disk...", "LD", "1F5",
                              [&] { listing = ReadDriveListing(app_, mode_, system_drives_, logical); });
        return listing;
      },
      [this](DriveListing listing) {
        // The new listing replaces the old one before the tree is rebuilt from it. Only then are
        // the controls back on and DrivesReloaded emitted.
        app_.drive_listing = std::move(listing);
        ShowListing();
        SetControlsEnabled(true);
        emit DrivesReloaded();
      });
  // Nothing else is asked of the drives until they are listed again.
  if (started) SetControlsEnabled(false);
  return started;
}

void CDrivePanel::ShowListing() {
  // Blocking the tree's signals keeps clearing and refilling from firing itemSelectionChanged.
  // Otherwise Selected would run on a half-built tree.
  const QSignalBlocker quiet(tree_);
  tree_->clear();
  details_->clear();
  const DriveTree& drives = app_.drive_listing.tree;
  // A std::function, because a plain lambda cannot call itself. Items are added depth first from
  // the top down.
  const std::function<void(int, QTreeWidgetItem*)> add = [&](int id, QTreeWidgetItem* parent) {
    auto* item = parent == nullptr ? new QTreeWidgetItem(tree_) : new QTreeWidgetItem(parent);
    const DriveItem& drive = drives.Item(id);
    item->setText(0, QString::fromStdString(drive.label));
    item->setData(0, kItemRole, id);
    // Disks show the hard-drive icon, and partitions and volumes the floppy icon. Any other kind,
    // such as the top item, shows the computer icon.
    const QStyle::StandardPixmap icon = drive.kind == DriveItemKind::kDisk        ? QStyle::SP_DriveHDIcon
                                        : drive.kind == DriveItemKind::kPartition ? QStyle::SP_DriveFDIcon
                                        : drive.kind == DriveItemKind::kVolume    ? QStyle::SP_DriveFDIcon
                                                                                  : QStyle::SP_ComputerIcon;
    item->setIcon(0, style()->standardIcon(icon));
    for (int child : drives.Children(id)) add(child, item);
  };
  add(drives.Top(), nullptr);
  tree_->expandAll();
}

bool CDrivePanel::HasDrives() const {
  // The top item's children are groups. Only a group with at least one drive under it counts, so
  // empty groups alone give false.
  const DriveTree& drives = app_.drive_listing.tree;
  for (int group : drives.Children(drives.Top()))
    if (!drives.Children(group).empty()) return true;
  return false;
}

bool CDrivePanel::ShowDrivesOrWait(QWidget* owner) {
  ShowListing();
  // Runs even on an empty listing, where it selects nothing.
  SelectFirstDrive();
  if (HasDrives()) return true;
  CNoDeviceDlg no_device(*this, owner);
  // DeviceArrived can start the dialog's search only while exec runs. The pointer is cleared as
  // the local dialog goes away.
  no_device_ = &no_device;
  const int answer = no_device.exec();
  no_device_ = nullptr;
  // True only when the dialog accepted, which Searched does once drives are listed. "Back" gives
  // false.
  return answer == QDialog::Accepted;
}

void CDrivePanel::DeviceArrived() {
  // Without a waiting dialog, an arriving device changes nothing here.
  if (no_device_) no_device_->Search();
}

void CDrivePanel::SelectFirstDrive() {
  const DriveListing& listing = app_.drive_listing;
  // The listing's first partition is preferred. Otherwise the first drive of the first non-empty
  // group is used: with groups A {} and B {5, 6}, item 5 is chosen.
  int wanted = listing.first_partition_item;
  if (!listing.tree.Valid(wanted)) {
    wanted = -1;
    for (int group : listing.tree.Children(listing.tree.Top()))
      for (int drive : listing.tree.Children(group))
        if (wanted < 0) wanted = drive;
  }
  if (wanted < 0) return;
  for (QTreeWidgetItemIterator it(tree_); *it; ++it)
    if ((*it)->data(0, kItemRole).toInt() == wanted) tree_->setCurrentItem(*it);
}

void CDrivePanel::SetControlsEnabled(bool enabled) {
  // Direct children only: the two trees, the checkbox and the buttons. The details stay readable
  // during a listing.
  for (QWidget* control : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
    if (control != details_) control->setEnabled(enabled);
  // The loop has just enabled the image button unconditionally. It is set again from the
  // selection.
  create_image_->setEnabled(enabled && SelectedDrivePath().has_value());
}

std::optional<int> CDrivePanel::SelectedItem() const {
  // The listing keeps its last selection when the tree loses its own.
  const DriveTree& drives = app_.drive_listing.tree;
  // Both a tree selection and a valid listing selection are needed. The listing's own selection is
  // what gets returned.
  if (tree_->selectedItems().isEmpty() || !drives.selected || !drives.Valid(*drives.selected)) return std::nullopt;
  return drives.selected;
}

void CDrivePanel::Selected() {
  details_->clear();
  const QList<QTreeWidgetItem*> selected = tree_->selectedItems();
  DriveListing& listing = app_.drive_listing;
  // -1 stands for no selected item.
  const int id = selected.isEmpty() ? -1 : selected.front()->data(0, kItemRole).toInt();
  // Without a valid id, the details stay empty and the panel still reports the selection the
  // listing holds.
  if (!listing.tree.Valid(id)) {
    create_image_->setEnabled(false);
    emit DriveSelected(SelectedItem());
    return;
  }
  // The notice and detail rows shown below are read from the listing after it has taken this id.
  SelectDriveItem(listing, id);
  if (!listing.tree.details_notice.empty()) {
    auto* notice = new QTreeWidgetItem(details_);
    notice->setText(0, QString::fromStdString(listing.tree.details_notice).trimmed());
    notice->setFirstColumnSpanned(true);
  }
  for (const DetailRow& row : listing.tree.details) {
    auto* line = new QTreeWidgetItem(details_);
    line->setText(0, QString::fromStdString(row.label));
    line->setText(1, QString::fromStdString(row.value));
  }
  // Kept off while a listing has disabled the tree, even when the item has a device path.
  create_image_->setEnabled(tree_->isEnabled() && SelectedDrivePath().has_value());
  emit DriveSelected(SelectedItem());
}

void CDrivePanel::OpenDiskImage(QWidget* parent) {
  const QString file = QFileDialog::getOpenFileName(
      parent, "Open Disk Image...", QString(), "Disk and volume images (*.img *.dd *.raw *.bin *.iso);;All files (*)");
  if (file.isEmpty()) return;
  QMessageBox kind(parent);
  SetUpMessageBox(kind, QMessageBox::Question, ProductCaption(),
                  "Attach \"" + file +
                      "\" as a whole removable disk (with its partition table) or as one logical "
                      "volume?",
                  {"Removable Disk", "Logical Volume", "Cancel"}, 0);
  kind.exec();
  const int answer = ClickedButton(kind);
  // 0 attaches a whole disk, 1 a logical volume. "Cancel", Escape (2) or closing the box (-1)
  // attach nothing.
  if (answer != 0 && answer != 1) return;
  AttachImage(file, answer == 0, parent);
}

bool CDrivePanel::AttachImage(const QString& file, bool whole_disk, QWidget* parent, const QString& map) {
  ImageArguments images;
  (whole_disk ? images.disk_images : images.volume_images).push_back(file.toStdString());
  // A map is passed only with a whole disk and is dropped for a volume.
  if (!map.isEmpty() && whole_disk) images.maps.push_back(map.toStdString());
  std::vector<std::string> damage;
  // A non-empty reason means nothing was attached: it is shown and false returned. The damage
  // notes that follow are shown one by one without stopping the attach.
  if (const std::string why = AttachImages(app_, images, &damage); !why.empty()) {
    Inform(parent ? parent : this, QString::fromStdString(why));
    return false;
  }
  for (const std::string& text : damage) Inform(parent ? parent : this, QString::fromStdString(text));
  // Remembered so that SelectAttached picks the image once a listing shows it.
  attached_ = file;
  // A listing under way shows the drives as they were; the next one shows the image.
  if (!Reload()) QTimer::singleShot(200, this, [this] { Reload(); });
  return true;
}

void CDrivePanel::SelectAttached() {
  if (attached_.isEmpty()) return;
  // attached_ is cleared only once the image is found in the listing. Otherwise a later listing
  // tries again.
  const auto path = app_.devices.ResolveName(attached_.toStdString());
  const DriveTree& drives = app_.drive_listing.tree;
  const auto drive = path ? drives.FindDrive(*path) : std::nullopt;
  if (!drive) return;
  attached_.clear();
  const std::vector<int> partitions = drives.Children(*drive);
  // The first partition is chosen, or the drive itself when it has none.
  const int wanted = partitions.empty() ? *drive : partitions.front();
  for (QTreeWidgetItemIterator it(tree_); *it; ++it)
    if ((*it)->data(0, kItemRole).toInt() == wanted) tree_->setCurrentItem(*it);
}

std::optional<std::string> CDrivePanel::SelectedDrivePath() const {
  const auto item = SelectedItem();
  if (!item) return std::nullopt;
  const DriveTree& drives = app_.drive_listing.tree;
  const DriveItem* drive = &drives.Item(*item);
  // A partition answers with its parent disk, so an image is always made of the whole drive.
  if (drive->kind == DriveItemKind::kPartition && drives.Valid(drive->parent)) drive = &drives.Item(drive->parent);
  // Items without drive info, and drives marked removed, give nothing.
  if (!drive->info || drive->removed) return std::nullopt;
  return drive->info->device_path;
}

void CDrivePanel::CreateImage() {
  const auto path = SelectedDrivePath();
  const auto drive = path ? app_.devices.Find(*path) : std::nullopt;
  if (!drive) {
    Inform(this, "Select the drive to image first.");
    return;
  }
  const DriveTree& drives = app_.drive_listing.tree;
  const auto item = drives.FindDrive(*path);
  QString label = QString::fromStdString(*path);
  // The label reads as the drive's label followed by its size in parentheses. Without item info it
  // is the bare device path.
  if (item && drives.Item(*item).info)
    label = QString::fromStdString(drives.Item(*item).label) + "  (" +
            QString::fromStdString(drives.Item(*item).info->size_text).trimmed() + ")";
  // A modal window. ImageMade attaches the new image with its map, and any messages go to this
  // panel because no parent is passed.
  CImagingWindow imaging(app_, ui_, *drive, label, window());
  connect(&imaging, &CImagingWindow::ImageMade, this, [this](const QString& file, const QString& map, bool whole_disk) {
    AttachImage(file, whole_disk, nullptr, map);
  });
  imaging.exec();
}

CNoDeviceDlg::CNoDeviceDlg(CDrivePanel& drives, QWidget* parent) : QDialog(parent), drives_(drives) {
  setWindowTitle(ProductCaption());
  setObjectName("CNoDeviceDlg");
  auto* layout = new QVBoxLayout(this);
  auto* text = new QLabel(
      QString(
          "No removable drive was found.\n\nConnect your camera's memory card through a card reader, or plug in "
          "the USB stick, then click \u201cSearch for drive...\u201d. To search a disk image instead, click \u201cOpen "
          "Disk Image...\u201d.\n\nPlease be adviced that Hard Disk Drives are NOT Removable "
          "storage media even if you connect them using USB port. If you have to recover data from your Hard Disk "
          "Drive, Please download any other relevant Data recovery software from our website: %1\n\nSupport: %2")
          .arg(FromView(kWebsite), FromView(kSupportEmail)),
      this);
  text->setWordWrap(true);
  text->setMinimumWidth(460);
  layout->addWidget(text);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  QPushButton* search = MakeButton("Search for drive...", this);
  QPushButton* image = MakeButton("Open Disk Image...", this);
  QPushButton* back = MakeButton("Back", this);
  buttons->addWidget(search);
  buttons->addWidget(image);
  buttons->addWidget(back);
  layout->addLayout(buttons);
  connect(search, &QPushButton::clicked, this, &CNoDeviceDlg::Search);
  connect(image, &QPushButton::clicked, this, [this] { drives_.OpenDiskImage(this); });
  connect(back, &QPushButton::clicked, this, &QDialog::reject);
  // Any listing, whoever started it, ends the wait through Searched.
  connect(&drives_, &CDrivePanel::DrivesReloaded, this, &CNoDeviceDlg::Searched);
}

void CNoDeviceDlg::Search() {
  // Stops a second click or an arriving device from stacking further delayed listings.
  if (searching_) return;
  searching_ = true;
  setCursor(Qt::BusyCursor);
  // A card just pushed in needs a moment before its partitions can be read.
  QTimer::singleShot(3000, this, [this] {
    // A refused listing ends the wait at once and clears the busy cursor. An accepted one ends it
    // through DrivesReloaded.
    if (!drives_.Reload()) Searched();
  });
}

void CNoDeviceDlg::Searched() {
  searching_ = false;
  unsetCursor();
  // With still no drives, the dialog stays open for another try.
  if (drives_.HasDrives()) {
    drives_.SelectFirstDrive();
    accept();
  }
}

}  // namespace pellora::gui
