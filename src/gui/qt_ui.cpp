// The Ui of the desktop program: questions shown on the GUI thread, reports handed over in batches.
#include "qt_ui.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QThread>

#include "dialogs.hpp"
#include "error_report_dlg.hpp"
#include "save_dialogs.hpp"

namespace pellora::gui {

namespace {
// Often enough that bars and texts look live, seldom enough that a scan costs the GUI nothing.
constexpr int kDrainMilliseconds = 80;
}  // namespace

// This flag is shared by a waiting worker and its queued lambda and is read and written under
// mutex_. Whichever side finishes first sets it. The lambda then shows nothing once the worker has
// already returned.
struct CQtUi::Question {
  bool done = false;
};

CQtUi::CQtUi(QObject* parent) : QObject(parent) {
  // Drain runs on each tick. The timer belongs to this object, so its batches are emitted on the
  // object's thread.
  timer_.setInterval(kDrainMilliseconds);
  connect(&timer_, &QTimer::timeout, this, &CQtUi::Drain);
  timer_.start();
}

// Wakes any worker still waiting in Ask with its cancel answer and rejects the dialogs that are
// open.
CQtUi::~CQtUi() { ReleaseQuestions(); }

// The parent is the set window while it is visible, otherwise the active modal widget, otherwise
// the active window, which may be null.
QWidget* CQtUi::DialogParent() const {
  if (dialog_parent_ && dialog_parent_->isVisible()) return dialog_parent_;
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  return QApplication::activeWindow();
}

// Compares against the thread this object lives on, which is where its timer and its queued calls
// run.
bool CQtUi::OnGuiThread() const { return QThread::currentThread() == thread(); }

// Also drops a save button press that was never handed over, so it cannot reach the next run.
void CQtUi::Rearm() {
  std::lock_guard lock(mutex_);
  released_ = false;
  save_button_ = SaveButton::kNone;
}

void CQtUi::PressSaveButton(SaveButton button) {
  // A Stop stays until ShowSaveProgress takes it. A later Skip cannot overwrite it.
  std::lock_guard lock(mutex_);
  // A Stop outweighs a Skip not yet handed over.
  if (save_button_ != SaveButton::kStop) save_button_ = button;
}

int CQtUi::Exec(QDialog& dialog) {
  // The dialog is listed while exec runs so that ReleaseQuestions can reject it. Afterwards this
  // dialog is removed, along with any entries whose widgets are already gone.
  open_dialogs_.emplace_back(&dialog);
  const int result = dialog.exec();
  std::erase_if(open_dialogs_, [&dialog](const QPointer<QWidget>& open) { return !open || open == &dialog; });
  return result;
}

template <class Answer, class Show>
Answer CQtUi::Ask(Answer cancel, Show show) {
  // On the GUI thread, show runs directly inside a nested event loop. Once the questions are
  // released it is not shown at all and cancel is returned.
  if (OnGuiThread()) {
    {
      std::lock_guard lock(mutex_);
      if (released_) return cancel;
    }
    return show();
  }
  // Not a blocking queued call: a window that closes joins its workers on the GUI thread, and a
  // worker blocked in such a call could never be released. The worker waits here instead, and
  // ReleaseQuestions wakes it with the cancel answer.
  auto question = std::make_shared<Question>();
  // The answer starts as cancel. It and the flag are shared pointers because the queued lambda may
  // still run after the worker has returned on release.
  auto answer = std::make_shared<Answer>(cancel);
  QMetaObject::invokeMethod(
      this,
      [this, question, answer, show]() mutable {
        {
          std::lock_guard lock(mutex_);
          // Nothing is shown once the questions are released or the worker has stopped waiting.
          if (released_ || question->done) return;
        }
        // The windows show what the worker reported before it asked.
        Drain();
        Answer given = show();
        std::lock_guard lock(mutex_);
        // An answer given after a release is dropped. In that case the worker gets cancel from its
        // own check below.
        if (!released_) *answer = std::move(given);
        question->done = true;
        answered_.notify_all();
      },
      Qt::QueuedConnection);
  std::unique_lock lock(mutex_);
  // The predicate also guards against spurious wakeups.
  answered_.wait(lock, [&] { return question->done || released_; });
  // Set here as well, so that a lambda still queued after a release skips its dialog.
  question->done = true;
  return released_ ? cancel : *answer;
}

void CQtUi::ReleaseQuestions() {
  {
    std::lock_guard lock(mutex_);
    // The flag is set and the waiters woken under the same lock that Ask waits with, so no waiter
    // misses the change.
    released_ = true;
    answered_.notify_all();
  }
  const auto close_dialogs = [this] {
    // Walks a copy, because Exec changes open_dialogs_ when a dialog's exec returns.
    for (const QPointer<QWidget>& dialog : std::vector(open_dialogs_))
      if (auto* open = qobject_cast<QDialog*>(dialog.data())) open->reject();
  };
  // Dialogs are only touched on the GUI thread, so a call from a worker queues the closing.
  if (OnGuiThread()) {
    close_dialogs();
  } else {
    QMetaObject::invokeMethod(this, close_dialogs, Qt::QueuedConnection);
  }
}

bool CQtUi::OpenOnGuiThread(const std::function<bool()>& open) {
  // On the GUI thread it opens whatever the state of the questions: nothing waits on it.
  return OnGuiThread() ? open() : Ask(true, open);
}

void CQtUi::ShowMessage(std::string_view text, std::string_view caption) {
  // The result is not used. Ask only makes the worker wait until the message is closed.
  Ask(0,
      [this, text = QString::fromStdString(std::string(text)), caption = QString::fromStdString(std::string(caption))] {
        QMessageBox box(DialogParent());
        SetUpMessageBox(box, QMessageBox::Information, caption, text, {"OK"});
        return Exec(box);
      });
}

bool CQtUi::AskYesNo(std::string_view text, bool default_yes) {
  return Ask(false, [this, text = QString::fromStdString(std::string(text)), default_yes] {
    QMessageBox box(DialogParent());
    // The second argument picks the default button: 0 for Yes, 1 for No.
    SetUpMessageBox(box, QMessageBox::Question, FromView(kMessageCaption), text, {"Yes", "No"}, default_yes ? 0 : 1);
    Exec(box);
    return ClickedButton(box) == 0;
  });
}

void CQtUi::ShowErrorReport(const ErrorReport& report) {
  Ask(0, [this, report] {
    CErrorReportDlg dialog(report, DialogParent());
    return Exec(dialog);
  });
}

void CQtUi::ShowEndMessage(std::string_view text) {
  Ask(0, [this, text = QString::fromStdString(std::string(text))] {
    QMessageBox box(DialogParent());
    SetUpMessageBox(box, QMessageBox::Information, FromView(kMessageCaption), text, {"OK"});
    box.setInformativeText(EndMessageAdvice());
    return Exec(box);
  });
}

bool CQtUi::AskWholeDisk() {
  return Ask(false, [this] {
    QMessageBox box(DialogParent());
    SetUpMessageBox(box, QMessageBox::Question, ProductCaption(), FromView(kWholeDiskPromptText),
                    {FromView(kWholeDiskGoOn), FromView(kWholeDiskGoBack)}, 1);
    Exec(box);
    return ClickedButton(box) == 0;
  });
}

void CQtUi::ShowProgress(std::int64_t position, std::int64_t maximum) {
  std::lock_guard lock(mutex_);
  // Only the latest position is kept until the next Drain.
  pending_.progress = {position, maximum};
}

void CQtUi::ShowText(UiText field, std::string_view text) {
  std::lock_guard lock(mutex_);
  // Lines of the saving totals are all kept, in order. Other fields keep their latest text only,
  // so two current sectors within one tick emit just the second.
  if (field == UiText::kSaveTotals) {
    pending_.save_totals.emplace_back(text);
  } else {
    pending_.texts[field] = std::string(text);
  }
}

void CQtUi::ShowCurrentSector(std::uint64_t sector) { ShowText(UiText::kCurrentSector, CurrentSectorText(sector)); }

void CQtUi::ShowSectorTotal(std::uint64_t total, SectorTotalForm form) {
  ShowText(UiText::kTotalSectors, SectorTotalText(total, form));
}

void CQtUi::ShowSearchRange(std::uint64_t first, std::uint64_t last) {
  ShowText(UiText::kSearchRange, SearchRangeText(first, last));
}

MediaRemovedAnswer CQtUi::AskMediaRemoved() {
  return Ask(MediaRemovedAnswer{}, [this] {
    QMessageBox box(DialogParent());
    SetUpMessageBox(box, QMessageBox::Warning, ProductCaption(), FromView(kMediaRemovedText),
                    {FromView(kMediaRemovedRetry), FromView(kMediaRemovedCancel)}, 1);
    // The check box is a child of the box, so it is deleted with it. Its text doubles as its
    // object name.
    auto* apply = new QCheckBox(FromView(kMediaRemovedApplyAll), &box);
    apply->setObjectName(apply->text());
    box.setCheckBox(apply);
    Exec(box);
    // Retry means the first button was clicked. Closing the box any other way counts as not
    // retrying.
    return MediaRemovedAnswer{.retry = ClickedButton(box) == 0, .apply_until_done = apply->isChecked()};
  });
}

void CQtUi::AddCarvedFile(std::string_view type_name, std::string_view file_path, std::string_view file_name,
                          const Verdict& verdict) {
  CarvedFile file{FromView(type_name), FromView(file_path),   FromView(file_name),
                  verdict.kind,        CheckedShare(verdict), QString::fromStdString(verdict.detail)};
  std::lock_guard lock(mutex_);
  pending_.carved.push_back(std::move(file));
}

void CQtUi::AddThumbnail(std::string_view type_name, std::string_view file_path, std::string_view file_name,
                         const Verdict& verdict) {
  AddCarvedFile(type_name, file_path, file_name, verdict);
}

void CQtUi::AddRecoveredFile(std::string_view type_name, std::string_view file_name, std::string_view file_path,
                             const Verdict& verdict) {
  // This takes the name before the path and passes them on in AddCarvedFile's order, path then
  // name.
  AddCarvedFile(type_name, file_path, file_name, verdict);
}

SaveButton CQtUi::ShowSaveProgress(const SaveProgress& progress) {
  std::lock_guard lock(mutex_);
  pending_.save = progress;
  // The pressed button is handed over once and then reset, so each press reaches the save worker
  // with exactly one report.
  return std::exchange(save_button_, SaveButton::kNone);
}

ReplaceAnswer CQtUi::AskReplace(std::string_view existing_path, std::string_view proposed_path) {
  // Closing the questions means cancelling, and the choice applies to this file only.
  return Ask(ReplaceAnswer{.choice = ReplaceChoice::kCancel, .apply_to_all = false, .new_path = {}},
             [this, existing = QString::fromStdString(std::string(existing_path)),
              proposed = QString::fromStdString(std::string(proposed_path))] {
               CReplaceDlg dialog(existing, proposed, DialogParent());
               Exec(dialog);
               return dialog.Answer();
             });
}

LongPathAnswer CQtUi::AskLongPath(std::string_view path) {
  return Ask(LongPathAnswer{}, [this, path = QString::fromStdString(std::string(path))] {
    CDest_Path_Too_Long dialog(path, DialogParent());
    Exec(dialog);
    return dialog.Answer();
  });
}

SaveCompletedAnswer CQtUi::ShowSaveCompleted(std::string_view text) {
  return Ask(SaveCompletedAnswer{.ok = false, .open_folder = false},
             [this, text = QString::fromStdString(std::string(text))] {
               QMessageBox box(DialogParent());
               SetUpMessageBox(box, QMessageBox::Information, ProductCaption(), text, {"OK", "Cancel"}, 0);
               auto* open_folder = new QCheckBox("Open Containing Folder", &box);
               open_folder->setObjectName(open_folder->text());
               box.setCheckBox(open_folder);
               Exec(box);
               return SaveCompletedAnswer{.ok = ClickedButton(box) == 0, .open_folder = open_folder->isChecked()};
             });
}

// Lets a window hand over pending reports right away, rather than on the next tick.
void CQtUi::Flush() { Drain(); }

void CQtUi::Drain() {
  Pending batch;
  {
    std::lock_guard lock(mutex_);
    // The batch is taken under the lock, but the signals are emitted after it is freed. Slots
    // therefore never run while workers are kept from reporting.
    std::swap(batch, pending_);
  }
  if (batch.progress) emit ProgressChanged(batch.progress->first, batch.progress->second);
  // Texts are emitted in the order of the UiText values, not the order they arrived in.
  for (const auto& [field, text] : batch.texts) emit TextChanged(static_cast<int>(field), QString::fromStdString(text));
  for (const std::string& line : batch.save_totals) emit SaveTotalsLine(QString::fromStdString(line));
  if (batch.save) emit SaveProgressChanged(*batch.save);
  // Files are emitted as one list per batch rather than one signal per file.
  if (!batch.carved.isEmpty()) emit FilesCarved(batch.carved);
}

}  // namespace pellora::gui
