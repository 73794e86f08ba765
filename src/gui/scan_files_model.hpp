// Everything a Scan Card scan found, as one list: the files of every part of the card by their
// names and folders, and the files found by content; their thumbnails and verdicts come from a
// worker as they are made, and what is ticked is totalled.
#pragma once

#include <QAbstractTableModel>
#include <QDate>
#include <QDateTime>
#include <QPixmap>
#include <QSortFilterProxyModel>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <vector>

#include "app/scan_card.hpp"
#include "common/file_times.hpp"
#include "model/verdict.hpp"

namespace pellora::gui {

// A file of the list.
struct ScanFileLine {
  QString name;
  QString folder;  // "DCIM/100PELLO"; "Partition at sector 2048/DCIM" on a card of several parts;
                   // "Found by content/JPG"
  std::uint64_t size = 0;
  QDateTime modified;  // invalid: not known
  QString date_text;   // as the search windows show it
  QString path;        // found by content: where the scan wrote it
  bool deleted = false;
  ScanKind kind = ScanKind::kOther;
  Verdict verdict;
  bool checkable = false;  // a check of its content can run (a photo found by name, not yet checked)
  bool datable = false;    // its date may be read from its content (a photo found by content)
  // Where it came from: an index into the result's named or carved files (kNoIndex: a carved file
  // already saved and gone from the result).
  static constexpr std::size_t kNoIndex = static_cast<std::size_t>(-1);
  bool carved = false;
  std::size_t index = 0;
};

// "1,204 files, 5.2 GB ticked"
QString TickedText(std::uint64_t files, std::uint64_t bytes);

// The lines of a scan's result: the named files first, folder by folder, then the carved ones.
std::vector<ScanFileLine> ScanFileLines(const ScanCardResult& result);

// The list. Column 0 carries the tick. Thumbnails of photos are asked for when a view first shows
// them, and made by the loader on a thread of the model's own; the verdicts of the photos found by
// name are checked there too, after the thumbnails a view waits for.
class CScanFilesModel final : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { kName, kFolder, kSize, kDate, kDeleted, kVerdict, kColumnCount };
  enum Role { kThumbnailRole = Qt::UserRole + 1, kSortRole, kKindRole };

  // What reads a line's content, on the model's thread: its bytes (empty: none could be read), its
  // verdict, and when a photo was taken (invalid: it does not say).
  struct Loader {
    std::function<QByteArray(const ScanFileLine&, std::stop_token)> bytes;
    std::function<Verdict(const ScanFileLine&, std::stop_token)> verdict;
    std::function<std::optional<RecordedTime>(const ScanFileLine&, std::stop_token)> taken;
  };

  explicit CScanFilesModel(QObject* parent = nullptr);
  ~CScanFilesModel() override;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

  // Shows these lines, every one ticked, and starts checking their verdicts and reading the dates of
  // the photos found by content with loader.
  void SetLines(std::vector<ScanFileLine> lines, Loader loader);
  // Empties the list; the thread has given up all its work when this returns.
  void Clear();
  // Asks the thread's work to stop; StopLoading then waits for it (before what the loader reads goes
  // away). A question the work waits on must be answered between the two.
  void RequestStop() { stop_.request_stop(); }
  void StopLoading();
  // Takes up again what StopLoading left undone.
  void Resume();
  bool Busy() const { return pool_.activeThreadCount() > 0; }

  const ScanFileLine& Line(int row) const { return lines_[static_cast<std::size_t>(row)]; }
  bool Ticked(int row) const { return ticked_[static_cast<std::size_t>(row)]; }
  void TickAll(bool ticked);
  // The files found by content that are ticked: their indices into the result's carved files.
  std::vector<std::size_t> TickedCarved() const;
  // These carved files (indices, ascending) went from the result's list: the lines of the others are
  // numbered anew; theirs name none.
  void CarvedSaved(const std::vector<std::size_t>& saved);
  std::uint64_t TickedFiles() const { return ticked_files_; }
  std::uint64_t TickedBytes() const { return ticked_bytes_; }
  // The row's thumbnail was made (or could not be).
  bool HasThumbnail(int row) const;  // a picture, not the placeholder
  bool ThumbnailMade(int row) const;
  // The row's picture fitted to box, made on the model's thread before anything else waiting;
  // PreviewReady follows (a null image when it has none).
  void RequestPreview(int row, QSize box);
  // Every verdict check and every date reading has run.
  bool ChecksDone() const { return checks_left_ == 0; }
  const QPixmap& Placeholder(int row) const;

 signals:
  void TickedChanged();
  // Verdicts or dates became known.
  void ChecksChanged();
  void PreviewReady(int row, const QImage& image);

 private:
  enum class Thumb : std::uint8_t { kNone, kWaiting, kMaking, kMade };

  // Starts the checks still to run.
  void QueueChecks();
  void RequestThumbnail(int row) const;
  void ThumbnailDone(int row, std::uint64_t generation, const QImage& image);
  struct Checked {
    std::optional<Verdict> verdict;
    std::optional<RecordedTime> taken;
  };
  void CheckDone(int row, std::uint64_t generation, const Checked& checked);
  void Tick(std::size_t row, bool ticked);
  // The thumbnail with its verdict's mark.
  void Mark(std::size_t row);

  std::vector<ScanFileLine> lines_;
  std::vector<bool> ticked_;
  mutable std::vector<Thumb> thumb_state_;
  std::vector<QPixmap> thumbs_;  // as decoded
  std::vector<QPixmap> marked_;  // with the verdict's mark
  std::uint64_t ticked_files_ = 0;
  std::uint64_t ticked_bytes_ = 0;
  std::size_t checks_left_ = 0;
  Loader loader_;
  QPixmap placeholder_;        // a photo
  QPixmap video_placeholder_;  // a video, whose frame is not drawn
  // Which filling of the list a result belongs to; work for an emptied list delivers nothing.
  std::atomic<std::uint64_t> generation_{0};
  std::stop_source stop_;
  bool stopped_ = false;  // StopLoading left work undone
  mutable QThreadPool pool_;
};

// What the list shows.
struct ScanFileFilter {
  std::optional<ScanKind> kind;  // none: all
  bool deleted_only = false;
  bool whole_only = false;
  std::optional<QDate> from;  // a file with no date is left out of a range
  std::optional<QDate> to;
  QString name;  // part of the name, ignoring case
};

bool Passes(const ScanFileLine& line, const ScanFileFilter& filter);

// The list as filtered, sortable by every column.
class CScanFilesFilter final : public QSortFilterProxyModel {
  Q_OBJECT

 public:
  explicit CScanFilesFilter(QObject* parent = nullptr);
  void SetFilter(ScanFileFilter filter);
  const ScanFileFilter& Filter() const { return filter_; }

 protected:
  bool filterAcceptsRow(int source_row, const QModelIndex& source_parent) const override;

 private:
  ScanFileFilter filter_;
};

// The thumbnail grid's view of the list: its photos and videos, each shown by its thumbnail.
class CScanThumbnails final : public QSortFilterProxyModel {
  Q_OBJECT

 public:
  explicit CScanThumbnails(QObject* parent = nullptr);
  QVariant data(const QModelIndex& index, int role) const override;

 protected:
  bool filterAcceptsRow(int source_row, const QModelIndex& source_parent) const override;
};

}  // namespace pellora::gui
