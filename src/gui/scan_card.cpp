// The "Scan Card" window: one Start finds everything on a card.
#include "scan_card.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>

#include <algorithm>
#include <ctime>

#include "app/scan_card_save.hpp"
#include "app/startup.hpp"
#include "app/validate_selection.hpp"
#include "carving/exif_date.hpp"
#include "dialogs.hpp"
#include "drive_panel.hpp"
#include "qt_ui.hpp"
#include "result_panel.hpp"
#include "result_tree_model.hpp"
#include "save/destination_check.hpp"
#include "save/guessed_photo.hpp"
#include "scan_files_model.hpp"
#include "scan_progress.hpp"
#include "search/content_verdicts.hpp"
#include "state/found_results.hpp"
#include "storage/source_medium.hpp"
#include "thumbs_list.hpp"
#include "wait_dlg.hpp"
#include "worker_run.hpp"

namespace pellora::gui {

namespace {

// "Found by content: 3 JPG, 1 MP4"
std::string CarvedSummary(const ScanCardResult& result) {
  // Types are counted in order of first appearance, not sorted. For example, carved JPG, MP4, JPG
  // gives "Found by content: 2 JPG, 1 MP4". No carved files give an empty string, so the caller
  // adds nothing.
  std::vector<std::pair<std::string, std::size_t>> types;
  for (const ScanCarvedFile& file : result.carved) {
    auto at = std::find_if(types.begin(), types.end(), [&](const auto& t) { return t.first == file.record.type_name; });
    if (at == types.end())
      types.emplace_back(file.record.type_name, 1);
    else
      ++at->second;
  }
  std::string text;
  for (const auto& [type, count] : types) text += (text.empty() ? "" : ", ") + std::to_string(count) + " " + type;
  return text.empty() ? std::string() : "Found by content: " + text;
}

// A photo larger than this is not read for its thumbnail or preview; of a video, no more than this
// is read for its first frame.
constexpr std::uint64_t kMostPictureBytes = std::uint64_t{64} << 20;

// Reads a carved file already written under the work folder. A file over kMostPictureBytes (64 <<
// 20, that is 64 MiB) yields nothing unless first_part is set. With first_part set, only its first
// 64 MiB are read. A file that will not open also yields an empty array.
QByteArray ReadWrittenFile(const QString& path, bool first_part) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  if (static_cast<std::uint64_t>(file.size()) > kMostPictureBytes && !first_part) return {};
  return file.read(static_cast<qint64>(kMostPictureBytes));
}

}  // namespace

// The work folder name carries this window's address, so two scan windows open at once use
// separate folders. The save button stays off until SetSearching finds carved files to save.
CScanCard::CScanCard(Program& app, CQtUi& ui, bool system_drives, QWidget* parent)
    : CSearchWindow(app, ui, SearchMode::kBasic, system_drives, parent),
      work_(TemporaryFolder() / ("pellora-scan-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)))) {
  setWindowTitle(FromView(kScanCardTitle));
  setObjectName("CScanCard");
  save_carved_ = MakeButton("Save Found by Content", this, &Buttons());
  save_carved_->setEnabled(false);
  connect(save_carved_, &QPushButton::clicked, this, &CScanCard::SaveFoundByContent);
  BuildResultView();
}

// The list's loaders and the search end before the work folder that holds the carved files is
// removed. The error code keeps a failed removal from throwing out of the destructor.
CScanCard::~CScanCard() {
  CScanCard::EndWorkers();
  std::error_code ignored;
  std::filesystem::remove_all(work_, ignored);
}

// Takes the folder file table out of the splitter the search window built and puts a panel of
// filters and tabs in its place. The folder table becomes the last tab. The models chain files_ →
// filter_ → thumbnails_, so the grid and the table both show only rows that pass the filter.
void CScanCard::BuildResultView() {
  QTableView& folder_files = FileView();
  // When the file view's parent is not a splitter, the cast gives null and the new panel is not
  // placed; the folder view still moves into the tabs.
  auto* split = qobject_cast<QSplitter*>(folder_files.parentWidget());
  auto* area = new QWidget(this);
  auto* layout = new QVBoxLayout(area);
  layout->setContentsMargins(0, 0, 0, 0);

  files_ = new CScanFilesModel(this);
  filter_ = new CScanFilesFilter(this);
  filter_->setSourceModel(files_);
  thumbnails_ = new CScanThumbnails(this);
  thumbnails_->setSourceModel(filter_);

  auto* filters = new QHBoxLayout;
  kind_ = new QComboBox(area);
  kind_->setObjectName("kind");
  kind_->addItems({"All files", "Photos", "Videos", "Documents"});
  deleted_only_ = new QCheckBox("Deleted only", area);
  whole_only_ = new QCheckBox("Whole only", area);
  name_search_ = new QLineEdit(area);
  name_search_->setObjectName("name search");
  name_search_->setPlaceholderText("Search by name");
  name_search_->setClearButtonEnabled(true);
  for (QWidget* widget : std::initializer_list<QWidget*>{kind_, deleted_only_, whole_only_}) filters->addWidget(widget);
  filters->addWidget(name_search_, 1);
  auto* dates = new QHBoxLayout;
  date_range_ = new QCheckBox("Modified from", area);
  // The edits start at the past year and stay disabled until "Modified from" is ticked. ShowFound
  // later narrows them to the dates that were found.
  date_from_ = new QDateEdit(QDate::currentDate().addYears(-1), area);
  date_to_ = new QDateEdit(QDate::currentDate(), area);
  dates->addWidget(date_range_);
  dates->addWidget(date_from_);
  dates->addWidget(new QLabel("to", area));
  dates->addWidget(date_to_);
  for (QDateEdit* edit : {date_from_, date_to_}) {
    edit->setCalendarPopup(true);
    edit->setDisplayFormat("yyyy-MM-dd");
    edit->setEnabled(false);
    connect(edit, &QDateEdit::dateChanged, this, &CScanCard::ApplyFilter);
  }
  dates->addStretch();
  ticked_ = new QLabel(area);
  ticked_->setObjectName("ticked");
  dates->addWidget(ticked_);
  connect(kind_, &QComboBox::currentIndexChanged, this, &CScanCard::ApplyFilter);
  for (QCheckBox* box : {deleted_only_, whole_only_, date_range_})
    connect(box, &QCheckBox::toggled, this, &CScanCard::ApplyFilter);
  connect(name_search_, &QLineEdit::textChanged, this, &CScanCard::ApplyFilter);
  connect(files_, &CScanFilesModel::TickedChanged, this, [this] {
    // An empty list shows no ticked count at all, rather than a count of zero.
    ticked_->setText(files_->rowCount() == 0 ? QString() : TickedText(files_->TickedFiles(), files_->TickedBytes()));
  });
  // A new verdict or date may take a file in or out of "Whole only" or the date range.
  connect(files_, &CScanFilesModel::ChecksChanged, this, [this] {
    const ScanFileFilter& filter = filter_->Filter();
    // Only a filter that uses verdicts or dates is re-run; otherwise new checks change no row's
    // visibility.
    if (filter.whole_only || filter.from || filter.to) filter_->invalidate();
  });

  tabs_ = new QTabWidget(area);
  auto* pictures = new QSplitter(Qt::Horizontal, tabs_);
  grid_ = new QListView(pictures);
  grid_->setObjectName("thumbnails");
  grid_->setViewMode(QListView::IconMode);
  grid_->setIconSize(QSize(kThumbnailWidth, kThumbnailHeight));
  // Room beside the picture for its tick, and below it for its name.
  grid_->setGridSize(QSize(kThumbnailWidth + 36, kThumbnailHeight + 34));
  grid_->setResizeMode(QListView::Adjust);
  grid_->setMovement(QListView::Static);
  grid_->setUniformItemSizes(true);
  grid_->setTextElideMode(Qt::ElideMiddle);
  grid_->setSelectionMode(QAbstractItemView::SingleSelection);
  grid_->setModel(thumbnails_);
  preview_ = new QLabel("Select a photo to see it larger here.", pictures);
  preview_->setObjectName("preview");
  preview_->setAlignment(Qt::AlignCenter);
  preview_->setWordWrap(true);
  preview_->setMinimumWidth(200);
  pictures->addWidget(grid_);
  pictures->addWidget(preview_);
  pictures->setStretchFactor(0, 3);
  pictures->setStretchFactor(1, 2);
  tabs_->addTab(pictures, "Pictures");

  table_ = new QTableView(tabs_);
  table_->setObjectName("all files");
  table_->setModel(filter_);
  table_->setSortingEnabled(true);
  // Column -1 keeps the model's own order until a header is clicked, while still letting the user
  // sort.
  table_->sortByColumn(-1, Qt::AscendingOrder);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setShowGrid(false);
  table_->setWordWrap(false);
  table_->verticalHeader()->hide();
  table_->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  // One width per column: the array needs at least kColumnCount entries, six here.
  const int widths[] = {220, 230, 75, 150, 65, 110};
  for (int column = 0; column < CScanFilesModel::kColumnCount; ++column) table_->setColumnWidth(column, widths[column]);
  table_->horizontalHeader()->setStretchLastSection(true);
  tabs_->addTab(table_, "All files");

  // A grid index passes through both proxies to reach the source row; a table index passes through
  // the filter only.
  connect(grid_->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) { ShowPreview(filter_->mapToSource(thumbnails_->mapToSource(current))); });
  connect(table_->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) { ShowPreview(filter_->mapToSource(current)); });
  // Pictures arrive after the request. One for a row that is no longer selected is dropped, so a
  // slow earlier read never replaces the current preview.
  connect(files_, &CScanFilesModel::PreviewReady, this, [this](int row, const QImage& image) {
    if (row != preview_row_) return;
    if (image.isNull())
      preview_->setText("This file shows no picture.");
    else
      preview_->setPixmap(QPixmap::fromImage(image));
  });

  layout->addLayout(filters);
  layout->addLayout(dates);
  layout->addWidget(tabs_, 1);
  if (split != nullptr) {
    split->replaceWidget(split->indexOf(&folder_files), area);
    split->setSizes({360, 900});
  }
  // The part shown as the search windows show it: its folders' files, by the tree's folder.
  tabs_->addTab(&folder_files, "By folder");
}

// Rebuilds the whole filter each time any control changes. Combo index 0 ("All files") leaves kind
// unset, and 1 to 3 index kKinds, so the combo items must stay in that array's order. For example,
// index 2 "Videos" maps to kKinds[1], which is kVideo. Dates apply only while the range box is
// ticked, and the edits are enabled along with it.
void CScanCard::ApplyFilter() {
  ScanFileFilter filter;
  static constexpr ScanKind kKinds[] = {ScanKind::kPhoto, ScanKind::kVideo, ScanKind::kDocument};
  if (kind_->currentIndex() > 0) filter.kind = kKinds[kind_->currentIndex() - 1];
  filter.deleted_only = deleted_only_->isChecked();
  filter.whole_only = whole_only_->isChecked();
  date_from_->setEnabled(date_range_->isChecked());
  date_to_->setEnabled(date_range_->isChecked());
  if (date_range_->isChecked()) {
    filter.from = date_from_->date();
    filter.to = date_to_->date();
  }
  filter.name = name_search_->text().trimmed();
  filter_->SetFilter(std::move(filter));
}

// The index is a source row; a cleared selection leaves the preview as it is. A photo or video
// asks for a picture 8 px smaller each way than the label. Any other kind shows its name and sets
// preview_row_ to -1, so a late picture is ignored.
void CScanCard::ShowPreview(const QModelIndex& index) {
  if (!index.isValid()) return;
  const ScanFileLine& line = files_->Line(index.row());
  preview_->setPixmap(QPixmap());
  if (line.kind != ScanKind::kPhoto && line.kind != ScanKind::kVideo) {
    preview_row_ = -1;
    preview_->setText(line.name);
    return;
  }
  preview_row_ = index.row();
  preview_->setText("Reading " + line.name + "...");
  files_->RequestPreview(index.row(), preview_->size() - QSize(8, 8));
}

const FoundVolumes* CScanCard::PartVolumes(std::size_t part) const {
  // The part InstallFound put into the program state is read from there, since it was given its
  // volumes and results. Other parts come from found_. No result, or a part out of range, gives
  // null, and the loaders then read nothing.
  if (installed_part_ == part) return app_.volumes.get();
  return found_ && part < found_->parts.size() ? found_->parts[part].volumes.get() : nullptr;
}

// The list's reads of the part the state holds take only what its search left (FAT's folder
// continuations); what listing a folder learns (folder names) never changes that.
const RecoveredResults* CScanCard::PartResults(std::size_t part) const {
  if (installed_part_ == part) return &app_.results;
  return found_ && part < found_->parts.size() ? &found_->parts[part].results : nullptr;
}

// Builds the loaders the files model calls with a stop token. bytes feeds thumbnails and previews,
// verdict judges a named file's content, and taken reads a photo's EXIF date.
void CScanCard::ShowFound() {
  CScanFilesModel::Loader loader;
  loader.bytes = [this](const ScanFileLine& line, std::stop_token stop) -> QByteArray {
    if (line.kind != ScanKind::kPhoto && line.kind != ScanKind::kVideo) return {};
    // A video's first frame lies near its start (or its index does, in all but a few layouts).
    const bool first_part = line.kind == ScanKind::kVideo;
    // Carved files are read back from the written copy; named files are read from the card through
    // their part's volumes and results.
    if (line.carved) return ReadWrittenFile(line.path, first_part);
    const ScanNamedFile& file = found_->named[line.index];
    const FoundVolumes* volumes = PartVolumes(file.part);
    const RecoveredResults* results = PartResults(file.part);
    if (volumes == nullptr || results == nullptr) return {};
    std::optional<std::vector<std::byte>> bytes;
    app_.reporter.Guarded("Reading recovered file...", "SC", "1B", [&] {
      const FoundContent content = volumes->Content(
          *results, file.row, VolumeReading{.sectors = app_.sectors, .reporter = &app_.reporter, .stop = stop});
      // A file's bytes are capped at kMostPictureBytes; a video asks for its first part, so a
      // large one still gives its start.
      bytes = CopiedBytes(content, kMostPictureBytes, stop, first_part);
    });
    // If the guarded read did not set bytes, the loader returns an empty array.
    if (!bytes) return {};
    return QByteArray(reinterpret_cast<const char*>(bytes->data()), static_cast<qsizetype>(bytes->size()));
  };
  loader.verdict = [this](const ScanFileLine& line, std::stop_token stop) {
    const ScanNamedFile& file = found_->named[line.index];
    const FoundVolumes* volumes = PartVolumes(file.part);
    const RecoveredResults* results = PartResults(file.part);
    if (volumes == nullptr || results == nullptr) return Verdict{};
    return ContentVerdict(*volumes, *results, app_.sectors, app_.reporter, file.row, std::move(stop));
  };
  loader.taken = [](const ScanFileLine& line, std::stop_token) -> std::optional<RecordedTime> {
    QFile file(line.path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    // Only the first kExifHeadBytes of the file at line.path are read; a path that will not open
    // gives no date.
    const QByteArray head = file.read(static_cast<qint64>(kExifHeadBytes));
    return ExifDateTaken(std::span<const std::byte>(reinterpret_cast<const std::byte*>(head.constData()),
                                                    static_cast<std::size_t>(head.size())));
  };
  std::vector<ScanFileLine> lines = ScanFileLines(*found_);
  // The date range offered first spans the dates of what was found.
  QDate first;
  QDate last;
  for (const ScanFileLine& line : lines) {
    // Lines without a valid modification time do not widen the span; if no line has one, the edits
    // keep their defaults.
    if (!line.modified.isValid()) continue;
    const QDate day = line.modified.date();
    if (!first.isValid() || day < first) first = day;
    if (!last.isValid() || day > last) last = day;
  }
  if (first.isValid()) {
    date_from_->setDate(first);
    date_to_->setDate(last);
  }
  files_->SetLines(std::move(lines), std::move(loader));
}

void CScanCard::StopFileWork() {
  // The thumbnails and verdicts read what the scan found: they end before it goes.
  if (files_ == nullptr) return;
  // Busy is read before the stop request. Only when loading was busy are the Ui's questions
  // released before StopLoading waits, and re-armed once it returns.
  const bool busy = files_->Busy();
  files_->RequestStop();
  if (busy) ui_.ReleaseQuestions();
  files_->StopLoading();
  if (busy) ui_.Rearm();
}

void CScanCard::EndWorkers() {
  // The list's loaders read what the search produced, so they stop before the search window's own
  // workers end.
  StopFileWork();
  CSearchWindow::EndWorkers();
}

bool CScanCard::MayDropCarved() {
  // The person is asked only when the window asks on close, no search is running and carved files
  // are still unsaved; otherwise dropping is allowed. Their answer decides.
  if (!AsksOnClose() || SearchRun().Running() || !found_ || found_->carved.empty()) return true;
  return ui_.AskYesNo(std::to_string(found_->carved.size()) +
                          " files found by content are not saved yet and will be lost. Do you want to go on?",
                      false);
}

void CScanCard::reject() {
  // A "no" keeps the window open.
  if (!MayDropCarved()) return;
  CSearchWindow::reject();
}

void CScanCard::SetSearching(bool searching) {
  // While other work runs (a log loading in this window may replace the part the state holds, a
  // save), the list reads nothing; then it takes up what it left.
  if (searching) {
    StopFileWork();
  } else if (files_ != nullptr && files_->rowCount() > 0) {
    // A volumes pointer different from the one recorded at install means other work replaced the
    // installed part. Clearing installed_part_ makes the loaders look in found_ for it, which may
    // then give them nothing to read.
    if (installed_part_ && app_.volumes.get() != installed_volumes_) installed_part_.reset();
    files_->Resume();
  }
  CSearchWindow::SetSearching(searching);
  // The save button is on only between searches and while carved files remain.
  save_carved_->setEnabled(!searching && found_ && !found_->carved.empty());
}

void CScanCard::SaveFoundByContent() {
  // Nothing carved, or a save already running, returns without a word.
  if (!found_ || found_->carved.empty() || app_.saving.Running()) return;
  // What the person ticked of them.
  const std::vector<std::size_t> ticked = files_->TickedCarved();
  if (ticked.empty()) {
    Inform(this, "Tick the files found by content that you want to save.");
    return;
  }
  std::vector<ScanCarvedFile> files;
  for (const std::size_t index : ticked)
    if (index < found_->carved.size()) files.push_back(found_->carved[index]);
  const QString chosen = QFileDialog::getExistingDirectory(this, "Select destination folder.", QString());
  if (chosen.isEmpty()) return;
  const std::filesystem::path destination = chosen.toStdString();
  // Nothing is written onto the card being recovered, however it is reached; the refusal is said.
  if (!DestinationAllowed(app_, device_path_, destination)) return;
  // Each save goes into a new folder under the chosen one, named from the card and the current
  // time.
  const std::filesystem::path folder = destination / ScanFolderName(card_name_, std::time(nullptr));
  const std::optional<CarvedSaveReport> report = WaitFor(
      ui_, app_.saving, this, "Saving the files found by content...",
      [files = std::move(files), folder](std::stop_token stop) { return SaveCarvedFiles(files, folder, stop); });
  // Without a report, the carved list and the ticks stay as they were.
  if (!report) return;
  // Moved out of the scan's folder: a second save finds them in their place. The unticked stay.
  for (auto index = ticked.rbegin(); index != ticked.rend(); ++index)
    if (*index < found_->carved.size())
      found_->carved.erase(found_->carved.begin() + static_cast<std::ptrdiff_t>(*index));
  files_->CarvedSaved(ticked);
  // Resumes the list and turns the save button off if no carved files are left.
  SetSearching(false);
  Inform(this, QString("%1 files saved into %2, %3 already there, %4 could not be saved.")
                   .arg(report->written)
                   .arg(QString::fromStdString(folder.string()))
                   .arg(report->same_skipped)
                   .arg(report->failed));
}

void CScanCard::Start() {
  if (!ReadyToStart() || !MayDropCarved()) return;
  // A log chosen for showing takes the place of the drive selected in the tree. Both log members
  // are cleared here, so the next Start scans the selection again.
  const std::optional<int> item = log_item_ ? log_item_ : app_.drive_listing.tree.selected;
  std::shared_ptr<ScanCardLog> log = std::exchange(log_to_show_, nullptr);
  log_item_.reset();
  std::optional<ScanCardRequest> request = item ? BeginScanCard(app_, *item, work_, std::time(nullptr)) : std::nullopt;
  // No item, or BeginScanCard refusing it, ends with asking for a drive.
  if (!request) {
    Inform(this, FromView(kSelectDriveFirst));
    return;
  }
  // Everything from the previous scan goes before the new one starts. The list's loaders stop
  // first, since they read found_ and the installed part.
  StopFileWork();
  files_->Clear();
  preview_row_ = -1;
  preview_->setText(QString());
  installed_part_.reset();
  installed_volumes_ = nullptr;
  found_.reset();
  card_name_ = request->card_name;
  device_path_ = request->device_path;
  BeginSearch();
  Progress().SetTimeLeftShown(true);
  SearchRun().Start(
      [this, request = std::move(*request), log](std::stop_token stop) {
        const ScanCardServices services{.sectors = app_.sectors,
                                        .ui = app_.ui,
                                        .reporter = app_.reporter,
                                        .progress = [this](const ScanProgress& progress) {
                                          // Batched by the Ui: cheap on the scan's thread.
                                          app_.ui.ShowText(UiText::kHint, std::string(ScanStepText(progress.step)) +
                                                                              ": " + ScanCountsText(progress.counts));
                                        }};
        // With a log, the result is built from the log instead of a new scan of the card.
        if (log) return ScanResultOfLog(std::move(*log), request, services, std::move(stop)).result;
        return RunScanCard(request, services, std::move(stop));
      },
      [this](ScanCardResult result) {
        // The part with the most files is shown as the search windows show theirs.
        auto best = std::max_element(result.parts.begin(), result.parts.end(), [&](const auto& a, const auto& b) {
          // Parts are compared by how many named files point at them, matched by address.
          // max_element keeps the first of equal parts: counts 2, 5, 5 install the second part.
          const auto files = [&](const ScanCardPart& part) {
            return std::count_if(result.named.begin(), result.named.end(),
                                 [&](const ScanNamedFile& f) { return &result.parts[f.part] == &part; });
          };
          return files(a) < files(b);
        });
        // With no parts, nothing is installed and installed_part_ stays empty.
        if (best != result.parts.end()) {
          InstallFound(app_, std::move(best->results), std::move(best->volumes));
          installed_part_ = static_cast<std::size_t>(best - result.parts.begin());
          // The recorded index and volumes pointer let SetSearching tell later whether the
          // installed part was replaced.
          installed_volumes_ = app_.volumes.get();
        }
        Progress().SetTimeLeftShown(false);
        EndSearch();
        // Everything found is what a person wants back: all of it is ticked for "Save Data".
        if (!app_.results.tree.Empty())
          ResultModel().setData(ResultModel().IndexOf(app_.results.tree.FirstItem()), Qt::Checked, Qt::CheckStateRole);
        const std::string counts = ScanCountsText(result.counts);
        const std::string carved = CarvedSummary(result);
        // The hint shows the nothing-found text, or the counts followed by the carved summary, for
        // example "<counts>. Found by content: 3 JPG".
        Progress().Hint().setText(
            FromView(result.Empty() ? std::string(kScanNothingFound) : counts + (carved.empty() ? "" : ". " + carved)));
        // found_ is set before ShowFound, since ShowFound and its loaders read it.
        // SetSearching(false) then resumes the list and turns on the save button.
        found_ = std::make_unique<ScanCardResult>(std::move(result));
        ShowFound();
        SetSearching(false);
      });
}

}  // namespace pellora::gui
