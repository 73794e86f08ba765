// The end of a save that did not write everything: the counts and each file not saved whole, with why.
#include "save_end_dlg.hpp"

#include <algorithm>

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "dialogs.hpp"
#include "save/save_worker.hpp"

namespace pellora::gui {

namespace {

// Gives the word for the "State" column. kNotWritten leaves the switch and gets the same "not
// saved" as any value the switch does not list, so every kind yields some text.
QString StateText(UnsavedItem::Kind kind) {
  switch (kind) {
    case UnsavedItem::Kind::kDamaged:
      return "damaged";
    case UnsavedItem::Kind::kIncomplete:
      return "incomplete";
    case UnsavedItem::Kind::kKept:
      return "kept";
    case UnsavedItem::Kind::kNotWritten:
      break;
  }
  return "not saved";
}

// Gives a short phrase for the cause. kOther, or any value not listed, yields an empty string,
// which WhyText reads as "no cause to show".
QString CauseText(UnsavedItem::Cause cause) {
  switch (cause) {
    case UnsavedItem::Cause::kUnreadable:
      return "unreadable";
    case UnsavedItem::Cause::kMediumEnded:
      return "the drive ended or went away";
    case UnsavedItem::Cause::kNoSpace:
      return "no space left";
    case UnsavedItem::Cause::kNameRefused:
      return "name refused";
    case UnsavedItem::Cause::kSkipped:
      return "skipped";
    case UnsavedItem::Cause::kStopped:
      return "stopped";
    case UnsavedItem::Cause::kKept:
      return "kept";
    case UnsavedItem::Cause::kWriteFailed:
      return "could not be written";
    case UnsavedItem::Cause::kChainBroken:
      return "its cluster chain is broken";
    case UnsavedItem::Cause::kOther:
      break;
  }
  return {};
}

// A damaged item shows only how many bytes were replaced by zeros, whatever its cause. For the
// others, the cause and the worker's reason are joined without repeating the cause. Cause "no
// space left" with reason "No space left on device" shows the reason alone. An empty reason shows
// just "skipped". Any other pair shows "cause: reason".
QString WhyText(const UnsavedItem& item) {
  if (item.kind == UnsavedItem::Kind::kDamaged)
    return QString("%1 unreadable bytes, zeros in their place").arg(item.unreadable_bytes);
  const QString cause = CauseText(item.cause);
  const QString reason = QString::fromStdString(item.reason);
  if (cause.isEmpty() || reason.startsWith(cause, Qt::CaseInsensitive)) return reason;
  return reason.isEmpty() ? cause : cause + ": " + reason;
}

// The first test wins: nothing saved at all, then a completed save with every file whole, then
// full or stopped, then the general heading.
QString Heading(const SaveState& state) {
  // Only files and folders count here, so a single saved folder is enough to avoid "Nothing was
  // saved.".
  if (state.counters.files_saved + state.counters.folders_saved == 0) return "Nothing was saved.";
  // all_of is true on an empty list, so with no unsaved items this depends only on FilesNotReached
  // being zero.
  const bool every_file_whole = FilesNotReached(state.counters) == 0 &&
                                std::all_of(state.unsaved.begin(), state.unsaved.end(), [](const UnsavedItem& item) {
                                  return item.kind == UnsavedItem::Kind::kKept;
                                });
  if (state.end == SaveEnd::kCompleted && every_file_whole)
    return "Every file found was saved whole, but sectors of the drive could not be read: files that lie in them "
           "may be missing from the selection.";
  // A completed save with losses, or an end not listed here, falls through to the general heading
  // below.
  switch (state.end) {
    case SaveEnd::kOutOfSpace:
      return "The destination is full: not every file was saved.";
    case SaveEnd::kStopped:
      return "Saving was stopped: not every file was saved.";
    default:
      break;
  }
  return "Not every file was saved whole. The files below are missing, incomplete or damaged.";
}

}  // namespace

// Only the three ends in which the save ran can get the window. Any other end never shows it,
// however little was written.
bool NeedsSaveEndWindow(const SaveState& state) {
  const bool ran =
      state.end == SaveEnd::kCompleted || state.end == SaveEnd::kStopped || state.end == SaveEnd::kOutOfSpace;
  return ran && !EverythingWritten(state);
}

CSaveEndDlg::CSaveEndDlg(const SaveState& state, QWidget* parent) : QDialog(parent) {
  setObjectName("CSaveEndDlg");
  setWindowTitle(ProductCaption());
  auto* layout = new QVBoxLayout(this);
  auto* heading = new QLabel(Heading(state), this);
  heading->setObjectName("heading");
  heading->setWordWrap(true);
  layout->addWidget(heading);

  auto* counts = new QLabel(QString::fromStdString(SaveCountsText(state)), this);
  counts->setObjectName("counts");
  counts->setWordWrap(true);
  layout->addWidget(counts);
  // The unreadable line is added only when the state recorded some.
  if (!state.unreadable.Empty()) {
    auto* unreadable = new QLabel(QString::fromStdString(state.unreadable.Text()), this);
    unreadable->setObjectName("unreadable");
    layout->addWidget(unreadable);
  }

  auto* list = new QTreeWidget(this);
  list->setObjectName("unsaved");
  list->setRootIsDecorated(false);
  list->setHeaderLabels({"File", "State", "Why"});
  const std::filesystem::path& base = state.destination_base;
  for (const UnsavedItem& item : state.unsaved) {
    // Kept items are no loss. Skipping them can leave the list empty while the heading and counts
    // still show.
    if (item.kind == UnsavedItem::Kind::kKept) continue;
    auto* line = new QTreeWidgetItem(list);
    std::filesystem::path shown = item.path;
    if (!base.empty()) {
      // Paths under the destination show relative to it: base /out and item /out/DCIM/a.jpg shows
      // DCIM/a.jpg. A path outside the base gives a result starting with "..", or an empty one,
      // and then the full path stays. The tooltip always holds the full path.
      const std::filesystem::path relative = item.path.lexically_relative(base);
      if (!relative.empty() && *relative.begin() != "..") shown = relative;
    }
    line->setText(0, QString::fromStdString(shown.string()));
    line->setToolTip(0, QString::fromStdString(item.path.string()));
    line->setText(1, StateText(item.kind));
    line->setText(2, WhyText(item));
    // A long reason is cut off by the column, so the whole text is also put in the tooltip.
    line->setToolTip(2, line->text(2));
  }
  list->header()->setSectionResizeMode(QHeaderView::Interactive);
  // Only File and State are fitted to their text; the user can still drag every section.
  list->resizeColumnToContents(0);
  list->resizeColumnToContents(1);
  layout->addWidget(list, 1);

  auto* where = new QLabel("Saved to: " + QString::fromStdString(base.string()), this);
  where->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(where);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  connect(MakeButton("OK", this, buttons), &QPushButton::clicked, this, &QDialog::accept);
  layout->addLayout(buttons);
  resize(900, 420);
}

}  // namespace pellora::gui
