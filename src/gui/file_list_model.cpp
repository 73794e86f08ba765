// The file list of the selected folder as a table model.
#include "file_list_model.hpp"

#include <QApplication>
#include <QBrush>
#include <QColor>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QPalette>
#include <QStyle>

#include <algorithm>

#include "model/date_time_format.hpp"

namespace pellora::gui {

namespace {

// A photo's verdict once its check ran, with the share that checked when it is damaged; blank
// until then; "unchecked" for a file no check speaks of.
QString RowVerdictText(const FileListRow& row) {
  if (row.IsFolder()) return {};
  // No verdict yet: blank while a content check applies to the file and its result is pending,
  // otherwise "unchecked".
  if (!row.verdict) return HasContentCheck(row) ? QString() : QString("unchecked");
  const QString word = QString::fromUtf8(VerdictWord(row.verdict->kind));
  if (row.verdict->kind != VerdictKind::kDamaged) return word;
  // Only a damaged verdict adds the share; it is truncated, so a share of 0.456 reads as the word
  // followed by ", 45 % checked".
  return QString("%1, %2 % checked").arg(word).arg(static_cast<int>(CheckedShare(*row.verdict) * 100.0));
}

}  // namespace

CFileListModel::CFileListModel(QObject* parent) : QAbstractTableModel(parent) {
  // The folder icon is fetched once from the application style; IconFor returns it for every
  // folder row.
  folder_icon_ = QApplication::style()->standardIcon(QStyle::SP_DirIcon);
}

// The new rows are sorted by the column and order kept from the last sort before views see them,
// all inside one model reset.
void CFileListModel::SetRows(std::vector<FileListRow> rows) {
  beginResetModel();
  rows_ = std::move(rows);
  SortRows();
  endResetModel();
}

// Rows are matched by ref and name, not by position, since sorting may have moved them since
// checked was copied; a verdict whose row index is past checked is dropped, and every file row
// that matches gets it, each emitting a change for its verdict cell alone. Rows are not sorted
// again, so a list sorted by verdict keeps its order.
void CFileListModel::SetVerdicts(const std::vector<FileListRow>& checked, const std::vector<RowVerdict>& verdicts) {
  for (const RowVerdict& got : verdicts) {
    if (got.row >= checked.size()) continue;
    const FileListRow& file = checked[got.row];
    for (std::size_t at = 0; at < rows_.size(); ++at) {
      FileListRow& row = rows_[at];
      if (row.IsFolder() || row.ref != file.ref || row.name != file.name) continue;
      row.verdict = got.verdict;
      const QModelIndex cell = index(static_cast<int>(at), kVerdict);
      emit dataChanged(cell, cell);
    }
  }
}

void CFileListModel::sort(int column, Qt::SortOrder order) {
  // A column outside the model is ignored and the kept sort stays as it was.
  if (column < 0 || column >= kColumnCount) return;
  sort_column_ = column;
  sort_order_ = order;
  // The rows are rearranged in place between these two signals instead of a model reset.
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  SortRows();
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void CFileListModel::SortRows() {
  // Text columns compare case-insensitively; the keys are folded once, not at every comparison.
  std::vector<QString> keys(rows_.size());
  const bool text = sort_column_ == kName || sort_column_ == kType || sort_column_ == kShortName;
  if (text) {
    for (std::size_t i = 0; i < rows_.size(); ++i) {
      const FileListRow& row = rows_[i];
      const std::string& value = sort_column_ == kName ? row.name : sort_column_ == kType ? row.type : row.short_name;
      keys[i] = QString::fromStdString(value).toCaseFolded();
    }
  }
  // Numeric key for every other column; text columns and kTime never call it, and unknown columns
  // give 0 so all rows tie and keep their order.
  const auto number = [this](const FileListRow& row) -> std::uint64_t {
    switch (sort_column_) {
      case kDate:
        return DateOrder(row.date);
      case kSize:
        return row.size;
      case kSelf:
        return row.self;
      case kParent:
        return row.parent;
      case kTreeItem:
        return row.tree_item;
      case kVerdict:
        // Not yet checked first, then unchecked, whole, damaged.
        return row.verdict ? 1 + static_cast<std::uint64_t>(row.verdict->kind) : 0;
      default:
        return 0;
    }
  };
  // An index permutation is sorted rather than the rows, so keys stays aligned with rows_ during
  // the comparisons.
  std::vector<std::size_t> order(rows_.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  const bool descending = sort_order_ == Qt::DescendingOrder;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const FileListRow& x = rows_[a];
    const FileListRow& y = rows_[b];
    // Folders come first in either direction, since descending only flips the compared result
    // below.
    if (x.IsFolder() != y.IsFolder()) return x.IsFolder();
    int compared = 0;
    if (text) {
      compared = keys[a].compare(keys[b]);
    } else if (sort_column_ == kTime) {
      // Time is compared as its raw text.
      compared = x.time.compare(y.time);
    } else {
      const std::uint64_t u = number(x);
      const std::uint64_t v = number(y);
      compared = u < v ? -1 : u > v ? 1 : 0;
    }
    // Equal keys return false either way, so stable_sort keeps their previous relative order in
    // both directions.
    return descending ? compared > 0 : compared < 0;
  });
  // The rows move into their places along the permutation's cycles: no second table of 100,000
  // rows to allocate.
  for (std::size_t start = 0; start < order.size(); ++start) {
    if (order[start] == start) continue;
    // order[at] names the row that belongs at at; a cycle is walked by pulling each row in from
    // its source. For order [2, 0, 1]: row 0 is held, row 2 moves to place 0, row 1 moves to place
    // 2, and the held row 0 lands at place 1.
    FileListRow held = std::move(rows_[start]);
    std::size_t at = start;
    while (order[at] != start) {
      const std::size_t from = order[at];
      rows_[at] = std::move(rows_[from]);
      // Marking each filled place as settled makes the outer loop skip it when it reaches a place
      // already filled by an earlier cycle.
      order[at] = at;
      at = from;
    }
    rows_[at] = std::move(held);
    order[at] = at;
  }
}

int CFileListModel::rowCount(const QModelIndex& parent) const {
  // A flat table: a valid parent has no rows.
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int CFileListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumnCount; }

QIcon CFileListModel::IconFor(const FileListRow& row) const {
  if (row.IsFolder()) return folder_icon_;
  // Icons are cached per lower-cased extension, so every name without an extension shares one
  // entry.
  const QString extension = QFileInfo(QString::fromStdString(row.name)).suffix().toLower();
  auto found = icons_.find(extension);
  if (found != icons_.end()) return *found;
  static const QMimeDatabase mime_types;
  // The made-up name "x." plus the extension is matched by extension only, without reading any
  // file; the theme icon falls back to the type's generic icon, then to the style's file icon.
  const QMimeType type = mime_types.mimeTypeForFile("x." + extension, QMimeDatabase::MatchExtension);
  QIcon icon = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
  if (icon.isNull()) icon = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
  return *icons_.insert(extension, icon);
}

QVariant CFileListModel::data(const QModelIndex& index, int role) const {
  // An index past the rows gives an empty value rather than reaching rows_.at in Row, which would
  // throw.
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const FileListRow& row = Row(index.row());
  const int column = index.column();
  if (role == Qt::DisplayRole) {
    switch (column) {
      case kName:
        return QString::fromStdString(row.name);
      case kType:
        return QString::fromStdString(row.type);
      case kSize:
        return QString::fromStdString(row.SizeText());
      case kDate:
        return QString::fromStdString(row.date);
      case kTime:
        return QString::fromStdString(row.time);
      case kVerdict:
        return RowVerdictText(row);
      case kSelf:
        return static_cast<qulonglong>(row.self);
      case kParent:
        return static_cast<qulonglong>(row.parent);
      case kTreeItem:
        return static_cast<qulonglong>(row.tree_item);
      case kShortName:
        return QString::fromStdString(row.short_name);
      default:
        return {};
    }
  }
  if (role == Qt::DecorationRole && column == kName) return IconFor(row);
  if (role == Qt::TextAlignmentRole && column == kSize) return QVariant(Qt::AlignRight | Qt::AlignVCenter);
  if (role == Qt::ToolTipRole && column == kVerdict && row.verdict && !row.verdict->detail.empty())
    return QString::fromStdString(row.verdict->detail);
  // This check comes before the deleted-row colour, so a damaged verdict stays red on a deleted
  // row; other cells of a deleted row take the placeholder colour and a "Deleted" tip, except a
  // verdict cell with a detail, which shows its detail.
  if (role == Qt::ForegroundRole && column == kVerdict && row.verdict && row.verdict->kind == VerdictKind::kDamaged)
    return QBrush(QColor(0xb0, 0x20, 0x20));
  if (role == Qt::ForegroundRole && row.deleted) return QApplication::palette().brush(QPalette::PlaceholderText);
  if (role == Qt::ToolTipRole && row.deleted) return QString("Deleted");
  return {};
}

QVariant CFileListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // Only horizontal display titles are given; rows get no header text.
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  static const char* const kTitles[kColumnCount] = {"Name",
                                                    "Type",
                                                    "Size",
                                                    "Date",
                                                    "Time",
                                                    "Verdict",
                                                    "SelfCluster-Debug Info 1",
                                                    "ParentCluster-Debug Info 2",
                                                    "TreeItem-Debug Info 3",
                                                    "SFN"};
  // A section outside the columns gives an empty value.
  return section >= 0 && section < kColumnCount ? QString(kTitles[section]) : QVariant();
}

}  // namespace pellora::gui
