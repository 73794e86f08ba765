// Everything a Scan Card scan found, as one list, with thumbnails and verdicts made on a worker.
#include "scan_files_model.hpp"

#include <QApplication>
#include <QBuffer>
#include <QImageReader>
#include <QLocale>
#include <QPainter>
#include <QStyle>

#include <algorithm>
#include <chrono>

#include "app/scan_card_save.hpp"
#include "carving/video_frame.hpp"
#include "search/content_verdicts.hpp"
#include "thumbs_list.hpp"

namespace pellora::gui {

namespace {

// Thumbnails a view waits for go before the verdicts nobody looks at yet.
constexpr int kPreviewPriority = 2;
// QThreadPool starts queued tasks of higher priority first, and the pool is held to one thread, so
// a preview asked for later still runs ahead of queued thumbnails and verdict batches.
constexpr int kThumbnailPriority = 1;
constexpr int kCheckPriority = 0;
// Verdicts are checked a few at a time: a view's thumbnail never waits long behind them.
constexpr std::size_t kCheckBatch = 4;

// An empty time gives an invalid QDateTime; Passes drops such a line as soon as a date bound is
// set.
QDateTime DateOf(const std::optional<RecordedTime>& time) {
  if (!time) return {};
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(time->time_since_epoch()).count();
  // Entries and EXIF blocks give the wall-clock time of the camera: shown and filtered as local.
  return QDateTime::fromMSecsSinceEpoch(ms);
}

// Decimal units: 999 gives "999 B", 1500 gives "1.5 KB", 2,345,678,901 gives "2.35 GB".
QString SizeText(std::uint64_t bytes) {
  if (bytes < 1000) return QString("%1 B").arg(bytes);
  if (bytes < 1000 * 1000) return QString::number(static_cast<double>(bytes) / 1e3, 'f', 1) + " KB";
  if (bytes < 1000ULL * 1000 * 1000) return QString::number(static_cast<double>(bytes) / 1e6, 'f', 1) + " MB";
  return QString::number(static_cast<double>(bytes) / 1e9, 'f', 2) + " GB";
}

QString VerdictColumnText(const Verdict& verdict) {
  QString text =
      QString::fromUtf8(VerdictWord(verdict.kind).data(), static_cast<int>(VerdictWord(verdict.kind).size()));
  if (verdict.kind == VerdictKind::kDamaged)
    text += QString(", %1 % checked").arg(static_cast<int>(CheckedShare(verdict) * 100.0));
  return text;
}

// A photo decoded to fit box; a video's first frame, made smaller to fit.
QImage Picture(QByteArray bytes, ScanKind kind, QSize box) {
  // An empty read gives a null image; ThumbnailDone then keeps the placeholder.
  if (bytes.isEmpty()) return {};
  if (kind == ScanKind::kVideo) {
    const std::optional<VideoFrame> frame = FirstVideoFrame(std::span<const std::byte>(
        reinterpret_cast<const std::byte*>(bytes.constData()), static_cast<std::size_t>(bytes.size())));
    if (!frame) return {};
    // The frame's RGB bytes are read in place, three bytes per pixel, so each row is width * 3
    // bytes long.
    const QImage picture(frame->rgb.data(), frame->width, frame->height, frame->width * 3, QImage::Format_RGB888);
    return picture.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }
  // The bytes are taken by value, so the buffer reads this function's own array.
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  return DecodePicture(reader, box);
}

}  // namespace

// The English locale fixes the digit grouping whatever the system's locale is: 1234 files of
// 2,500,000 bytes read "1,234 files, 2.5 MB ticked".
QString TickedText(std::uint64_t files, std::uint64_t bytes) {
  return QString("%1 %2, %3 ticked")
      .arg(QLocale(QLocale::English).toString(static_cast<qulonglong>(files)))
      .arg(files == 1 ? "file" : "files")
      .arg(SizeText(bytes));
}

// Files found by name come first, then the carved ones. Each line's index counts within its own
// list, named or carved, and the carved flag tells which list it belongs to.
std::vector<ScanFileLine> ScanFileLines(const ScanCardResult& result) {
  std::vector<ScanFileLine> lines;
  lines.reserve(result.named.size() + result.carved.size());
  for (std::size_t n = 0; n < result.named.size(); ++n) {
    const ScanNamedFile& file = result.named[n];
    QString folder = QString::fromStdString(file.folder);
    // On a card of several parts, the folders of each are told apart by where the part lies.
    if (result.parts.size() > 1 && file.part < result.parts.size()) {
      const QString part = QString("Partition at sector %1").arg(result.parts[file.part].place.start);
      folder = folder.isEmpty() ? part : part + "/" + folder;
    }
    ScanFileLine line;
    line.name = QString::fromStdString(file.row.name);
    line.folder = folder;
    line.size = file.row.size;
    line.modified = DateOf(file.row.modified);
    // Trimmed, so a row with neither date nor time shows an empty cell.
    line.date_text = QString::fromStdString(file.row.date + " " + file.row.time).trimmed();
    line.deleted = file.row.deleted;
    line.kind = file.kind;
    // A verdict already on the row wins over the file's own.
    line.verdict = file.row.verdict.value_or(file.verdict);
    line.index = n;
    // Only unchecked lines that have a content check are queued by QueueChecks; CheckDone clears
    // the flag again.
    line.checkable = line.verdict.kind == VerdictKind::kUnchecked && HasContentCheck(file.row);
    lines.push_back(std::move(line));
  }
  for (std::size_t n = 0; n < result.carved.size(); ++n) {
    const ScanCarvedFile& file = result.carved[n];
    ScanFileLine line;
    line.name = QString::fromStdString(file.record.path.filename().string());
    line.folder = QString::fromUtf8(kFoundByContent.data(), static_cast<qsizetype>(kFoundByContent.size())) + "/" +
                  QString::fromStdString(file.record.type_name);
    line.size = file.record.bytes;
    line.path = QString::fromStdString(file.record.path.string());
    // Found in space no file holds: what was deleted, or lost with its file system.
    line.deleted = true;
    line.kind = file.kind;
    line.verdict = file.record.verdict;
    // Carved photos get their date later from the loader's taken call; no other carved line has a
    // date.
    line.datable = file.kind == ScanKind::kPhoto;
    line.carved = true;
    line.index = n;
    lines.push_back(std::move(line));
  }
  return lines;
}

CScanFilesModel::CScanFilesModel(QObject* parent) : QAbstractTableModel(parent) {
  // One worker thread, so card reads for thumbnails, previews and checks run one at a time in
  // priority order.
  pool_.setMaxThreadCount(1);
  placeholder_ = ThumbnailPlaceholder(QStyle::SP_FileIcon);
  video_placeholder_ = ThumbnailPlaceholder(QStyle::SP_MediaPlay);
}

// Each queued task captures this, so stopping and waiting here keeps any task from running after
// the model is gone.
CScanFilesModel::~CScanFilesModel() { StopLoading(); }

int CScanFilesModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(lines_.size());
}

int CScanFilesModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumnCount; }

QVariant CScanFilesModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  static const char* const kTitles[] = {"Name", "Folder", "Size", "Modified", "Deleted", "Verdict"};
  return section >= 0 && section < kColumnCount ? QString(kTitles[section]) : QVariant();
}

Qt::ItemFlags CScanFilesModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
  // Only the Name column carries the tick.
  if (index.column() == kName) flags |= Qt::ItemIsUserCheckable;
  return flags;
}

QVariant CScanFilesModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const int row = index.row();
  const ScanFileLine& line = Line(row);
  switch (role) {
    case Qt::DisplayRole:
      switch (index.column()) {
        case kName:
          return line.name;
        case kFolder:
          return line.folder;
        case kSize:
          return SizeText(line.size);
        case kDate:
          return line.date_text;
        case kDeleted:
          return line.deleted ? QString("Deleted") : QString();
        case kVerdict:
          return VerdictColumnText(line.verdict);
        default:
          return {};
      }
    case Qt::ToolTipRole:
      if (index.column() == kVerdict && !line.verdict.detail.empty())
        return QString::fromStdString(line.verdict.detail);
      // The verdict's detail is the tooltip where there is one; the Name column shows the whole
      // folder and name.
      return index.column() == kName ? line.folder + "/" + line.name : QVariant();
    case Qt::CheckStateRole:
      if (index.column() != kName) return {};
      return Ticked(row) ? Qt::Checked : Qt::Unchecked;
    case Qt::ForegroundRole:
      // Deleted files are grey as in the search windows, besides their column.
      if (line.deleted) return QApplication::palette().color(QPalette::Disabled, QPalette::Text);
      return {};
    case Qt::TextAlignmentRole:
      return index.column() == kSize ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    // Size, date, verdict and deleted sort by value, with the date taken from the QDateTime rather
    // than its text. Every other column sorts by its lowercased text, so case does not change the
    // order.
    case kSortRole:
      switch (index.column()) {
        case kSize:
          return QVariant::fromValue<qulonglong>(line.size);
        case kDate:
          return line.modified;
        case kVerdict:
          return static_cast<int>(line.verdict.kind);
        case kDeleted:
          return line.deleted;
        default:
          return data(index, Qt::DisplayRole).toString().toLower();
      }
    case kKindRole:
      return static_cast<int>(line.kind);
    case kThumbnailRole: {
      // Thumbnails are made lazily. The first time a view asks for a waiting row, a job is queued
      // and the state moves on, so later repaints queue nothing more. The view gets the
      // placeholder until the marked picture exists.
      const Thumb state = thumb_state_[static_cast<std::size_t>(row)];
      if (state == Thumb::kWaiting) RequestThumbnail(row);
      const QPixmap& made = marked_[static_cast<std::size_t>(row)];
      return made.isNull() ? Placeholder(row) : made;
    }
    default:
      return {};
  }
}

bool CScanFilesModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || role != Qt::CheckStateRole || index.column() != kName) return false;
  // Ticking emits TickedChanged, so the ticked total shown is refreshed.
  Tick(static_cast<std::size_t>(index.row()), value.value<Qt::CheckState>() == Qt::Checked);
  emit dataChanged(index, index, {Qt::CheckStateRole});
  emit TickedChanged();
  return true;
}

// Keeps the ticked count and bytes in step with ticked_. Setting a row to the state it already has
// changes nothing, so ticking a 3 MB file twice counts it once.
void CScanFilesModel::Tick(std::size_t row, bool ticked) {
  if (ticked_[row] == ticked) return;
  ticked_[row] = ticked;
  if (ticked) {
    ++ticked_files_;
    ticked_bytes_ += lines_[row].size;
  } else {
    --ticked_files_;
    ticked_bytes_ -= lines_[row].size;
  }
}

void CScanFilesModel::TickAll(bool ticked) {
  for (std::size_t row = 0; row < lines_.size(); ++row) Tick(row, ticked);
  // One change signal spans the whole Name column instead of one signal per row.
  if (!lines_.empty()) emit dataChanged(index(0, kName), index(rowCount() - 1, kName), {Qt::CheckStateRole});
  emit TickedChanged();
}

const QPixmap& CScanFilesModel::Placeholder(int row) const {
  return Line(row).kind == ScanKind::kVideo ? video_placeholder_ : placeholder_;
}

// Returns positions in the carved list of ticked carved lines not yet saved, in ascending order.
// CarvedSaved's binary search needs its input sorted this way.
std::vector<std::size_t> CScanFilesModel::TickedCarved() const {
  std::vector<std::size_t> carved;
  for (std::size_t row = 0; row < lines_.size(); ++row)
    if (ticked_[row] && lines_[row].carved && lines_[row].index != ScanFileLine::kNoIndex)
      carved.push_back(lines_[row].index);
  std::sort(carved.begin(), carved.end());
  return carved;
}

// Saved entries lose their index, and every other carved index drops by the number of saved
// entries below it. With saved {1, 3}, index 1 becomes kNoIndex, 2 becomes 1, 4 becomes 2 and 0
// stays 0, matching a list with the saved entries taken out.
void CScanFilesModel::CarvedSaved(const std::vector<std::size_t>& saved) {
  for (ScanFileLine& line : lines_) {
    if (!line.carved || line.index == ScanFileLine::kNoIndex) continue;
    const auto below = std::lower_bound(saved.begin(), saved.end(), line.index);
    if (below != saved.end() && *below == line.index)
      line.index = ScanFileLine::kNoIndex;
    else
      line.index -= static_cast<std::size_t>(below - saved.begin());
  }
}

// Non-null only when a decode gave a picture.
bool CScanFilesModel::HasThumbnail(int row) const { return !thumbs_[static_cast<std::size_t>(row)].isNull(); }

// kNone counts as made, so rows that never want a thumbnail do not count as pending.
bool CScanFilesModel::ThumbnailMade(int row) const {
  const Thumb state = thumb_state_[static_cast<std::size_t>(row)];
  return state == Thumb::kMade || state == Thumb::kNone;
}

// The stop request ends a running job between items, clear drops queued ones, and the wait blocks
// until the running job returns. A new stop source keeps later work from starting already stopped.
void CScanFilesModel::StopLoading() {
  stop_.request_stop();
  pool_.clear();
  pool_.waitForDone();
  stop_ = std::stop_source();
  // What the stopped work still has on its way is not taken: Resume asks for it again.
  ++generation_;
  stopped_ = !lines_.empty();
}

// Rows left in kMaking lost their jobs, so they go back to waiting. The change signal then makes
// the views ask again, and RequestThumbnail queues them anew. Checks are queued again only for
// lines CheckDone has not yet cleared.
void CScanFilesModel::Resume() {
  if (!stopped_) return;
  stopped_ = false;
  for (Thumb& state : thumb_state_)
    if (state == Thumb::kMaking) state = Thumb::kWaiting;
  // The views ask again for the thumbnails they show.
  emit dataChanged(index(0, kName), index(rowCount() - 1, kName), {kThumbnailRole});
  QueueChecks();
}

// All per-row vectors are emptied together; data indexes each of them by row, so they must stay
// the size of lines_.
void CScanFilesModel::Clear() {
  ++generation_;
  StopLoading();
  beginResetModel();
  lines_.clear();
  ticked_.clear();
  thumb_state_.clear();
  thumbs_.clear();
  marked_.clear();
  ticked_files_ = 0;
  ticked_bytes_ = 0;
  checks_left_ = 0;
  loader_ = {};
  stopped_ = false;
  endResetModel();
  emit TickedChanged();
}

// Every line starts ticked. Only photos and videos wait for a thumbnail, and checks are queued
// once the views see the new rows.
void CScanFilesModel::SetLines(std::vector<ScanFileLine> lines, Loader loader) {
  Clear();
  beginResetModel();
  lines_ = std::move(lines);
  loader_ = std::move(loader);
  ticked_.assign(lines_.size(), false);
  thumb_state_.assign(lines_.size(), Thumb::kNone);
  thumbs_.assign(lines_.size(), QPixmap());
  marked_.assign(lines_.size(), QPixmap());
  for (std::size_t row = 0; row < lines_.size(); ++row) {
    const ScanKind kind = lines_[row].kind;
    if (kind == ScanKind::kPhoto || kind == ScanKind::kVideo) thumb_state_[row] = Thumb::kWaiting;
    Tick(row, true);
  }
  endResetModel();
  emit TickedChanged();
  QueueChecks();
}

void CScanFilesModel::QueueChecks() {
  // The verdicts of the photos found by name and the dates of those found by content, a batch at a
  // time in list order.
  std::vector<int> rows;
  for (std::size_t row = 0; row < lines_.size(); ++row)
    if ((lines_[row].checkable && loader_.verdict) || (lines_[row].datable && loader_.taken))
      rows.push_back(static_cast<int>(row));
  checks_left_ = rows.size();
  // Results of an older generation are dropped in CheckDone, so a Clear or stop discards what was
  // still on its way.
  const std::uint64_t generation = generation_;
  // Rows go out as separate tasks of kCheckBatch: 10 rows make tasks of 4, 4 and 2, so a thumbnail
  // can run between them.
  for (std::size_t from = 0; from < rows.size(); from += kCheckBatch) {
    std::vector<std::pair<int, ScanFileLine>> batch;
    for (std::size_t n = from; n < std::min(rows.size(), from + kCheckBatch); ++n)
      batch.emplace_back(rows[n], lines_[static_cast<std::size_t>(rows[n])]);
    pool_.start(
        [this, batch = std::move(batch), generation, loader = loader_, stop = stop_.get_token()] {
          for (const auto& [row, line] : batch) {
            if (stop.stop_requested()) return;
            Checked checked;
            if (line.checkable && loader.verdict) checked.verdict = loader.verdict(line, stop);
            if (line.datable && loader.taken) checked.taken = loader.taken(line, stop);
            // Each result is sent back as a queued call, so CheckDone runs on the model's thread,
            // one line at a time.
            QMetaObject::invokeMethod(
                this, [this, row, generation, checked] { CheckDone(row, generation, checked); }, Qt::QueuedConnection);
          }
        },
        kCheckPriority);
  }
}

// Called from the const data(), so the model has to be cast for the callback. Without a bytes
// loader the row stays in kMaking and keeps its placeholder.
void CScanFilesModel::RequestThumbnail(int row) const {
  thumb_state_[static_cast<std::size_t>(row)] = Thumb::kMaking;
  if (!loader_.bytes) return;
  auto* self = const_cast<CScanFilesModel*>(this);
  pool_.start(
      [self, row, line = Line(row), generation = generation_.load(), read = loader_.bytes, stop = stop_.get_token()] {
        if (stop.stop_requested()) return;
        const QImage image =
            ThumbnailOf(Picture(read(line, stop), line.kind, QSize(kThumbnailWidth, kThumbnailHeight)));
        QMetaObject::invokeMethod(
            self, [self, row, generation, image] { self->ThumbnailDone(row, generation, image); },
            Qt::QueuedConnection);
      },
      kThumbnailPriority);
}

// A preview keeps no state in the model; a result is emitted only if no Clear or stop came in
// between.
void CScanFilesModel::RequestPreview(int row, QSize box) {
  if (row < 0 || row >= rowCount() || !loader_.bytes) return;
  pool_.start(
      [this, row, box, line = Line(row), generation = generation_.load(), read = loader_.bytes,
       stop = stop_.get_token()] {
        if (stop.stop_requested()) return;
        const QImage image = Picture(read(line, stop), line.kind, box);
        QMetaObject::invokeMethod(
            this,
            [this, row, generation, image] {
              if (generation == generation_) emit PreviewReady(row, image);
            },
            Qt::QueuedConnection);
      },
      kPreviewPriority);
}

void CScanFilesModel::ThumbnailDone(int row, std::uint64_t generation, const QImage& image) {
  // A null image still marks the row made, so it is never asked for again and shows its
  // placeholder.
  if (generation != generation_ || row >= rowCount()) return;
  const std::size_t at = static_cast<std::size_t>(row);
  thumb_state_[at] = Thumb::kMade;
  if (!image.isNull()) {
    thumbs_[at] = QPixmap::fromImage(image);
    Mark(at);
  }
  emit dataChanged(index(row, kName), index(row, kName), {kThumbnailRole});
}

// Rebuilt from the plain thumbnail each time, so a verdict that changes in CheckDone redraws its
// mark without stacking on the old one.
void CScanFilesModel::Mark(std::size_t row) {
  if (thumbs_[row].isNull()) return;
  const ScanFileLine& line = lines_[row];
  marked_[row] = MarkVerdict(thumbs_[row], line.verdict.kind, CheckedShare(line.verdict));
  QPainter painter(&marked_[row]);
  painter.setRenderHint(QPainter::Antialiasing);
  if (line.kind == ScanKind::kVideo) {
    // A frame of a video: a play mark in its lower left corner.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 160));
    // An 18-pixel disc 4 pixels in from the left and 4 above the bottom edge, with a white
    // triangle inside it.
    painter.drawEllipse(QRect(4, kThumbnailHeight - 22, 18, 18));
    painter.setBrush(Qt::white);
    const QPointF play[] = {
        {10.0, kThumbnailHeight - 17.0}, {10.0, kThumbnailHeight - 9.0}, {17.0, kThumbnailHeight - 13.0}};
    painter.drawPolygon(play, 3);
  }
  // What was found by content is all lost: its folder says so, a tag on each would say nothing.
  if (!line.deleted || line.carved) return;
  QFont font = painter.font();
  font.setPixelSize(10);
  painter.setFont(font);
  const QString text("Deleted");
  // The tag is the text's width plus 8 pixels, 14 pixels high, at the top left.
  const QRect tag(2, 2, painter.fontMetrics().horizontalAdvance(text) + 8, 14);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(90, 90, 90, 210));
  painter.drawRoundedRect(tag, 3, 3);
  painter.setPen(Qt::white);
  painter.drawText(tag, Qt::AlignCenter, text);
}

// The check flags are cleared even when the loader gave nothing back, so Resume never queues the
// line again. The count of checks left never goes below zero, and the whole row is signalled
// because the verdict, date and thumbnail mark may all change.
void CScanFilesModel::CheckDone(int row, std::uint64_t generation, const Checked& checked) {
  if (generation != generation_ || row >= rowCount()) return;
  const std::size_t at = static_cast<std::size_t>(row);
  ScanFileLine& line = lines_[at];
  if (checked.verdict) line.verdict = *checked.verdict;
  if (checked.taken) {
    line.modified = DateOf(checked.taken);
    // As the search windows write an entry's date: "01-JUL-2026 10:02:00".
    line.date_text = line.modified.toString("dd-MMM-yyyy hh:mm:ss").toUpper();
  }
  line.checkable = false;
  line.datable = false;
  if (checks_left_ > 0) --checks_left_;
  Mark(at);
  emit dataChanged(index(row, 0), index(row, kColumnCount - 1));
  emit ChecksChanged();
}

// Every filter that is set must match. Any date bound drops a line with no valid date, so with
// only a from-date set, an undated file is hidden. The name matches as a case-insensitive
// substring.
bool Passes(const ScanFileLine& line, const ScanFileFilter& filter) {
  if (filter.kind && line.kind != *filter.kind) return false;
  if (filter.deleted_only && !line.deleted) return false;
  if (filter.whole_only && line.verdict.kind != VerdictKind::kWhole) return false;
  if (filter.from || filter.to) {
    if (!line.modified.isValid()) return false;
    const QDate day = line.modified.date();
    if (filter.from && day < *filter.from) return false;
    if (filter.to && day > *filter.to) return false;
  }
  return filter.name.isEmpty() || line.name.contains(filter.name, Qt::CaseInsensitive);
}

CScanFilesFilter::CScanFilesFilter(QObject* parent) : QSortFilterProxyModel(parent) {
  // The proxy sorts by the model's sort role, so sizes and dates sort by value, not by their text.
  setSortRole(CScanFilesModel::kSortRole);
}

void CScanFilesFilter::SetFilter(ScanFileFilter filter) {
  filter_ = std::move(filter);
  // Rows are filtered again right away with the new settings.
  invalidateFilter();
}

bool CScanFilesFilter::filterAcceptsRow(int source_row, const QModelIndex& /*source_parent*/) const {
  const auto* files = qobject_cast<const CScanFilesModel*>(sourceModel());
  return files != nullptr && Passes(files->Line(source_row), filter_);
}

CScanThumbnails::CScanThumbnails(QObject* parent) : QSortFilterProxyModel(parent) {}

QVariant CScanThumbnails::data(const QModelIndex& index, int role) const {
  // Views ask for the decoration of the items they paint, so only rows that are shown get their
  // thumbnail queued.
  if (role == Qt::DecorationRole) return QSortFilterProxyModel::data(index, CScanFilesModel::kThumbnailRole);
  // A tick greyed with its name would look disabled: the picture carries the deleted mark instead.
  if (role == Qt::ForegroundRole) return {};
  return QSortFilterProxyModel::data(index, role);
}

bool CScanThumbnails::filterAcceptsRow(int source_row, const QModelIndex& source_parent) const {
  // Only photo and video rows appear in the thumbnail grid.
  const auto kind = static_cast<ScanKind>(
      sourceModel()->index(source_row, 0, source_parent).data(CScanFilesModel::kKindRole).toInt());
  return kind == ScanKind::kPhoto || kind == ScanKind::kVideo;
}

}  // namespace pellora::gui
