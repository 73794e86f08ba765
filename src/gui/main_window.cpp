// The main window: the five search modes, the tools, and the one mode window that is open.
#include "main_window.hpp"

#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "app/load_drives.hpp"
#include "app/modes.hpp"
#include "app/scan_card.hpp"
#include "basic_search.hpp"
#include "common/product.hpp"
#include "deep_search.hpp"
#include "device_monitor.hpp"
#include "dialogs.hpp"
#include "qt_ui.hpp"
#include "raw_search.hpp"
#include "recoverylog/log_loader.hpp"
#include "recoverylog/log_messages.hpp"
#include "scan_card.hpp"
#include "sig_duplicate.hpp"
#include "worker_run.hpp"

namespace pellora::gui {

namespace {

// One row of the mode grid: the mode it starts, the button text and the note beside it.
struct ModeButton {
  SearchMode mode;
  const char* label;
  const char* note;
};
// The order here is the order of the rows under the Scan Card row.
constexpr ModeButton kModes[] = {
    {SearchMode::kBasic, "Basic",
     "Rebuilds the folders and files of a FAT, NTFS or exFAT partition, deleted ones included."},
    {SearchMode::kDeep, "Deep", "Reads the whole card for lost or damaged file systems."},
    {SearchMode::kPhoto, "Photo", "Finds photos by their content, even on a formatted card."},
    {SearchMode::kVideo, "Video", "Finds video files by their content."},
    {SearchMode::kSignature, "Signature", "Finds documents, archives and other files by their content."},
};

const char* const kHelpText =
    "<h3>Which search should I use?</h3>"
    "<p><b>Basic</b> reads the card's file system (FAT16, FAT32, exFAT or NTFS) and shows its folders and files as "
    "they "
    "were, deleted ones included. Start here: it is quick and keeps the names.</p>"
    "<p><b>Deep</b> reads every sector of the card and rebuilds file systems that were formatted or damaged.</p>"
    "<p><b>Photo</b>, <b>Video</b> and <b>Signature</b> ignore the file system and recognise files by their "
    "content. They find files even when nothing else is left, but without their names and folders.</p>"
    "<p>Whatever you choose, save what you recover to a different drive, never to the card itself.</p>";

}  // namespace

CMainWindow::CMainWindow(Program& app, CQtUi& ui, bool system_drives, QWidget* parent)
    : QWidget(parent),
      app_(app),
      ui_(ui),
      system_drives_(system_drives),
      drive_loading_(new CWorkerRun(app.drive_loading, ui, this)) {
  setWindowTitle(ProductCaption());
  setObjectName("CMainWindow");
  auto* layout = new QVBoxLayout(this);
  auto* title = new QLabel("<h2>Pellora</h2><p>Recover photos and files from memory cards and USB sticks.</p>", this);
  layout->addWidget(title);

  auto* modes = new QGridLayout;
  int row = 0;
  // The one road for a person who does not know which search to choose.
  QPushButton* scan = MakeButton(FromView(kScanCardTitle), this);
  scan->setMinimumWidth(140);
  // Enter presses Scan Card.
  scan->setDefault(true);
  auto* scan_note = new QLabel(FromView(kScanCardLine), this);
  scan_note->setWordWrap(true);
  modes->addWidget(scan, row, 0);
  modes->addWidget(scan_note, row, 1);
  ++row;
  connect(scan, &QPushButton::clicked, this, &CMainWindow::StartScanCard);
  for (const ModeButton& mode : kModes) {
    QPushButton* button = MakeButton(mode.label, this);
    button->setMinimumWidth(140);
    auto* note = new QLabel(mode.note, this);
    note->setWordWrap(true);
    modes->addWidget(button, row, 0);
    modes->addWidget(note, row, 1);
    ++row;
    // The mode is captured by value, so each button starts its own mode.
    connect(button, &QPushButton::clicked, this, [this, m = mode.mode] { StartSearchMode(m); });
  }
  // The note column takes the spare width.
  modes->setColumnStretch(1, 1);
  layout->addLayout(modes);

  QPushButton* help = MakeButton("Need Help on these Search Types?", this);
  help->setFlat(true);
  layout->addWidget(help, 0, Qt::AlignLeft);
  layout->addStretch();

  auto* tools = new QHBoxLayout;
  QPushButton* disks = MakeButton("Open Disk Management", this);
  QPushButton* log = MakeButton("Open Error Log", this);
  tools->addWidget(disks);
  tools->addWidget(log);
  tools->addStretch();
  QPushButton* about = MakeButton("About Us", this);
  QPushButton* contact = MakeButton("Contact Us", this);
  QPushButton* review = MakeButton("Review", this);
  for (QPushButton* link : {about, contact, review}) {
    link->setFlat(true);
    tools->addWidget(link);
  }
  layout->addLayout(tools);

  connect(disks, &QPushButton::clicked, this, [this] { OpenDiskManagement(app_.ui, app_.launcher); });
  connect(log, &QPushButton::clicked, this,
          [this] { ShellOpen(app_.ui, app_.reporter.LogPath().string(), false, app_.launcher); });
  connect(help, &QPushButton::clicked, this, [this] { ShowInformation("Search Types", kHelpText); });
  connect(about, &QPushButton::clicked, this, [this] {
    ShowInformation("About Us",
                    QString("<h3>Pellora %1</h3><p>Pellora recovers photos, videos and files from memory "
                            "cards and USB sticks. It only ever reads the card.</p><p><a href=\"%2\">%2</a></p>")
                        .arg(QString(PELLORA_VERSION), FromView(kWebsite)));
  });
  connect(contact, &QPushButton::clicked, this, [this] {
    ShowInformation("Contact Us", QString("<p>Questions, problems, ideas: write to <a href=\"mailto:%1\">%1</a>.</p>"
                                          "<p><a href=\"%2\">%2</a></p>")
                                      .arg(FromView(kSupportEmail), FromView(kWebsite)));
  });
  connect(review, &QPushButton::clicked, this, &CMainWindow::ShowReview);
  // A new device is passed on only to the open mode window. With none open, nothing happens.
  auto* monitor = new CDeviceMonitor(this);
  connect(monitor, &CDeviceMonitor::Arrived, this, [this] {
    if (mode_window_) mode_window_->DeviceArrived();
  });
  resize(720, 340);
}

CMainWindow::~CMainWindow() {
  // mode_window_ is a QPointer, so it is null once the window has deleted itself on closing.
  // Otherwise the window is deleted here.
  if (mode_window_) delete mode_window_.data();
}

// qobject_cast gives null when no window is open or the open one is of the other kind.
CSearchWindow* CMainWindow::ModeWindow() const { return qobject_cast<CSearchWindow*>(mode_window_.data()); }

CCarvingWindow* CMainWindow::CarvingWindow() const { return qobject_cast<CCarvingWindow*>(mode_window_.data()); }

// exec blocks until OK, and the dialog lives on the stack, so it goes when this returns. Links
// open outside the program.
void CMainWindow::ShowInformation(const QString& title, const QString& html) {
  QDialog window(this);
  window.setWindowTitle(title);
  window.setObjectName(title);
  auto* layout = new QVBoxLayout(&window);
  auto* text = new QLabel(html, &window);
  text->setWordWrap(true);
  text->setOpenExternalLinks(true);
  text->setMinimumWidth(420);
  layout->addWidget(text);
  auto* buttons = new QDialogButtonBox(&window);
  QPushButton* ok = buttons->addButton("OK", QDialogButtonBox::AcceptRole);
  ok->setObjectName("OK");
  connect(buttons, &QDialogButtonBox::accepted, &window, &QDialog::accept);
  layout->addWidget(buttons);
  window.exec();
}

void CMainWindow::ShowReview() {
  ShowInformation("Review", QString("<p>Did Pellora bring your files back? Tell others at "
                                    "<a href=\"%1\">%1</a>.</p>")
                                .arg(FromView(kWebsite)));
}

void CMainWindow::StartSearchMode(SearchMode mode, const std::string& log_path) {
  // During a switch of mode the old window is still closing.
  if (mode_window_ && mode_window_->isVisible()) return;
  // Any outcome other than kLoadDrives stops here without loading drives.
  if (StartMode(app_, mode) != StartModeOutcome::kLoadDrives) return;
  // An empty path from a button clears any earlier log, so the new window loads none.
  app_.command_line_log_path = log_path;
  LoadDrivesThenOpen(mode, false);
}

void CMainWindow::StartScanCard() {
  if (mode_window_ && mode_window_->isVisible()) return;
  // Its searches are Basic and Deep Searches: the results of an earlier one go.
  if (StartMode(app_, SearchMode::kBasic) != StartModeOutcome::kLoadDrives) return;
  app_.command_line_log_path.clear();
  LoadDrivesThenOpen(SearchMode::kBasic, true);
}

void CMainWindow::LoadDrivesThenOpen(SearchMode mode, bool scan_card) {
  scan_card_ = scan_card;
  ShowLoadingWindow();
  // The main window stays disabled until the mode window finishes, or until the start fails below.
  setEnabled(false);
  // The worker lists the drives; the listing becomes the program's here, and the window opens.
  const bool started = drive_loading_->Start(
      [this, mode, system_drives = system_drives_](std::stop_token) {
        DriveListing listing(std::string(SearchModeLabel(mode)));
        // If the guarded call does not complete, the listing keeps the one built just above, named
        // after the mode.
        app_.reporter.Guarded("Loading drives...", "LLD", "3TH",
                              [&] { listing = ReadDriveListing(app_, mode, system_drives); });
        return listing;
      },
      [this, mode](DriveListing listing) {
        app_.drive_listing = std::move(listing);
        OpenModeWindow(mode);
      });
  // When the worker does not start, the loading window goes and the main window can be used again.
  if (!started) {
    CloseLoadingWindow();
    setEnabled(true);
  }
}

void CMainWindow::ShowLoadingWindow() {
  auto* window = new QDialog(this);
  // The dialog deletes itself on close, which makes loading_ null.
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->setWindowTitle("Loading drives...");
  window->setObjectName("loading");
  auto* layout = new QVBoxLayout(window);
  layout->addWidget(new QLabel("Loading connected devices ...", window));
  loading_bar_ = new QProgressBar(window);
  loading_bar_->setRange(0, 100);
  loading_bar_->setValue(0);
  layout->addWidget(loading_bar_);
  loading_ = window;
  window->show();
  window->raise();
  // The timer belongs to the dialog and dies with it. The bar creeps 2 every 80 ms up to 100, so
  // it is full after 4 seconds whatever the listing does.
  loading_timer_ = new QTimer(window);
  connect(loading_timer_, &QTimer::timeout, this, [this] {
    if (loading_bar_ != nullptr) loading_bar_->setValue(std::min(loading_bar_->value() + 2, 100));
  });
  loading_timer_->start(80);
}

void CMainWindow::CloseLoadingWindow() {
  if (loading_) loading_->close();
  // Both pointers are cleared because the dialog that owns them is deleted on close. The timer
  // lambda checks loading_bar_ for null.
  loading_bar_ = nullptr;
  loading_timer_ = nullptr;
}

bool CMainWindow::OpenCommandLineLog() {
  const std::string path = app_.command_line_log_path;
  // No log was named: nothing to do, and the program goes on.
  if (path.empty()) return true;
  const LogHeaderMode header = ReadLogFileMode(path);
  if (!header.opened) {
    app_.command_line_log_path.clear();
    app_.ui.ShowMessage(LogCannotBeOpenedText(path, header.error));
    return false;
  }
  // The file opened but its mode cannot be read: the program still goes on after the message.
  if (!header.mode) {
    app_.command_line_log_path.clear();
    app_.ui.ShowMessage(kLogCorrupted);
    return true;
  }
  StartSearchMode(*header.mode, path);
  return true;
}

void CMainWindow::OpenModeWindow(SearchMode mode) {
  CloseLoadingWindow();
  CModeWindow* window = nullptr;
  // Scan Card maps to kNone. kBasic, and any mode not listed, opens Basic Search.
  switch (scan_card_ ? SearchMode::kNone : mode) {
    case SearchMode::kNone:
      window = new CScanCard(app_, ui_, system_drives_, this);
      break;
    case SearchMode::kDeep:
      window = new CDeepSearch(app_, ui_, system_drives_, this);
      break;
    case SearchMode::kPhoto:
      window = new CRawSearch(app_, ui_, system_drives_, this);
      break;
    case SearchMode::kVideo:
    case SearchMode::kSignature:
      window = new CSigDuplicate(app_, ui_, system_drives_, mode, this);
      break;
    default:
      window = new CBasicSearch(app_, ui_, system_drives_, this);
      break;
  }
  mode_window_ = window;
  // A log of the other mode: that mode's window opens with it once this one has gone.
  connect(window, &CModeWindow::SwitchMode, this, [this, window](SearchMode other, const QString& log) {
    window->CloseWithoutAsking();
    QTimer::singleShot(0, this, [this, other, path = log.toStdString()] { StartSearchMode(other, path); });
  });
  // Modal over the main window, which comes back when it closes.
  window->setWindowFlag(Qt::Window);
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->setWindowModality(Qt::ApplicationModal);
  // Undoes the setEnabled(false) from LoadDrivesThenOpen.
  connect(window, &QDialog::finished, this, [this] {
    setEnabled(true);
    show();
    raise();
    activateWindow();
  });
  window->FitToScreen();
  window->show();
  // Posted, so the drives are listed only after the window has been shown.
  QTimer::singleShot(0, window, &CModeWindow::ShowDrives);
}

void CMainWindow::CloseWithoutAsking() {
  // With ask_on_close_ false, closeEvent skips the exit question and the review, and closes the
  // mode window without asking.
  ask_on_close_ = false;
  close();
}

void CMainWindow::closeEvent(QCloseEvent* event) {
  // exit_confirmed_ lets the second close, made after a stopping search ends, skip the question.
  if (ask_on_close_ && !exit_confirmed_ && !app_.ui.AskYesNo("Do you want to exit from Pellora?", false)) {
    event->ignore();
    return;
  }
  if (mode_window_ && mode_window_->isVisible()) {
    if (ask_on_close_) {
      // The mode window asks its own question. If it is still visible afterwards, it either stops
      // a search first or was kept open.
      mode_window_->reject();
      if (mode_window_->isVisible()) {
        if (mode_window_->ClosesAfterSearch()) {
          // Its search is stopping: the program exits once the window has closed after it.
          exit_confirmed_ = true;
          // The single-shot connection makes close run once more when the mode window finishes,
          // and that pass goes through with exit_confirmed_ set.
          connect(mode_window_, &QDialog::finished, this, &QWidget::close, Qt::SingleShotConnection);
        } else {
          // The person kept the mode window open (to save its log first).
          exit_confirmed_ = false;
        }
        event->ignore();
        return;
      }
    } else {
      mode_window_->CloseWithoutAsking();
    }
  }
  // The review window shows only on an asked exit.
  if (ask_on_close_) ShowReview();
  // The program's workers are ended before the window accepts closing.
  app_.EndWorkers();
  event->accept();
}

}  // namespace pellora::gui
