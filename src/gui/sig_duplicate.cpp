// The "Video Search" and "Signature Search" windows: the type checklist and the files found.
#include "sig_duplicate.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QMimeDatabase>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

#include "carved_type_model.hpp"
#include "carving/video_rebuilder.hpp"
#include "dialogs.hpp"
#include "worker_run.hpp"

namespace pellora::gui {

namespace {

// Side in pixels of the square fallback icon MarkedPage draws.
constexpr int kIconSize = 32;

// A page with a folded corner and the type's name on it, tinted by the name.
QIcon MarkedPage(const QString& type_name) {
  QPixmap page(kIconSize, kIconSize);
  page.fill(Qt::transparent);
  QPainter painter(&page);
  painter.setRenderHint(QPainter::Antialiasing);
  // Hue is the name's qHash modulo 360, so equal names get equal tints; saturation 150 and value
  // 200 keep it mid-tone, and darker(150) of it outlines the page.
  const QColor tint = QColor::fromHsv(static_cast<int>(qHash(type_name) % 360), 150, 200);
  // The top edge stops at x 22 and slants down to (28, 7), cutting off the top-right corner as the
  // fold.
  QPolygonF outline({{5, 1}, {22, 1}, {28, 7}, {28, 31}, {5, 31}});
  painter.setPen(QPen(tint.darker(150), 1));
  painter.setBrush(Qt::white);
  painter.drawPolygon(outline);
  painter.setBrush(tint);
  // A tinted band 30 by 11 pixels, from y 15 to 26, crosses the lower middle of the page and holds
  // the text.
  painter.drawRect(QRectF(1, 15, 30, 11));
  QFont font = QApplication::font();
  font.setPixelSize(8);
  font.setBold(true);
  painter.setFont(font);
  painter.setPen(Qt::white);
  // Only four letters fit at 8 pixels: a type named MPEG2 shows as MPEG.
  painter.drawText(QRectF(1, 15, 30, 11), Qt::AlignCenter, type_name.left(4));
  // Painting has to end before the pixmap is handed to QIcon.
  painter.end();
  return QIcon(page);
}

}  // namespace

// The checklist is shared with the window that made it: ticks live in the TypeChecklist, and the
// model only reads and writes them.
CTypeChecklistModel::CTypeChecklistModel(std::shared_ptr<TypeChecklist> checklist, QObject* parent)
    : QAbstractTableModel(parent), checklist_(std::move(checklist)) {}

int CTypeChecklistModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(checklist_->Rows().size());
}

int CTypeChecklistModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 2; }

QVariant CTypeChecklistModel::data(const QModelIndex& index, int role) const {
  // Column 0 shows the extension with its tick, column 1 the description; any other index gives
  // nothing.
  if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
  const ChecklistRow& row = checklist_->Rows()[static_cast<std::size_t>(index.row())];
  if (role == Qt::DisplayRole) return QString::fromStdString(index.column() == 0 ? row.extension : row.description);
  if (role == Qt::CheckStateRole && index.column() == 0) return row.checked ? Qt::Checked : Qt::Unchecked;
  return {};
}

bool CTypeChecklistModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || index.row() >= rowCount() || index.column() != 0 || role != Qt::CheckStateRole) return false;
  // The row is looked up again by its extension; when Find returns null nothing is ticked and
  // false is returned.
  ChecklistRow* row = checklist_->Find(checklist_->Rows()[static_cast<std::size_t>(index.row())].extension);
  if (row == nullptr) return false;
  row->checked = value.toInt() == Qt::Checked;
  // Only the check role of this one cell is reported changed.
  emit dataChanged(index, index, {Qt::CheckStateRole});
  return true;
}

Qt::ItemFlags CTypeChecklistModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  // Only the extension column can be ticked; no cell is editable.
  if (index.column() == 0) flags |= Qt::ItemIsUserCheckable;
  return flags;
}

QVariant CTypeChecklistModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  if (section == 0) return QString("Extension");
  if (section == 1) return QString("Description");
  return {};
}

// An empty reset tells views that the checklist's rows changed as a whole, after a fill or a sort.
void CTypeChecklistModel::Refresh() {
  beginResetModel();
  endResetModel();
}

void CTypeChecklistModel::SetAll(bool checked) {
  checklist_->SetAll(checked);
  // One dataChanged spans column 0 of every row; an empty list emits nothing, since index(-1, 0)
  // would be invalid.
  if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::CheckStateRole});
}

// Icons are cached by upper-cased type name, so jpg and JPG share one; a miss asks the MIME
// database by extension alone (file.jpg), takes the theme's icon for that type or else its generic
// icon, and draws MarkedPage when the theme has neither, caching that too.
QIcon CFileTypeIcons::For(const QString& type_name) {
  const QString key = type_name.toUpper();
  if (const auto found = icons_.constFind(key); found != icons_.constEnd()) return *found;
  const QMimeType mime = QMimeDatabase().mimeTypeForFile("file." + key.toLower(), QMimeDatabase::MatchExtension);
  QIcon icon = QIcon::fromTheme(mime.iconName(), QIcon::fromTheme(mime.genericIconName()));
  if (icon.isNull()) icon = MarkedPage(key);
  icons_.insert(key, icon);
  return icon;
}

// The list's icon for a row comes from icons_ by the file's type name.
QVariant CRecoveredFilesModel::Decoration(int row) const { return icons_.For(File(row).type_name); }

CSigDuplicate::CSigDuplicate(Program& app, CQtUi& ui, bool system_drives, SearchMode mode, QWidget* parent)
    : CCarvingWindow(app, ui, system_drives, mode,
                     {{"File Types", CCarvedTypeModel::Field::kTypeName},
                      {"No. of files found", CCarvedTypeModel::Field::kFilesFound}},
                     parent),
      kind_(SignatureKindFor(app.definition_paths, mode)) {
  // The row holds, left to right, the type checklist panel, the table of types with their counts,
  // and the list of recovered files, which takes the spare width.
  setObjectName("CSigDuplicate");
  auto* row = new QHBoxLayout;

  checklist_panel_ = new QWidget(this);
  auto* checklist_layout = new QVBoxLayout(checklist_panel_);
  checklist_layout->setContentsMargins(0, 0, 0, 0);
  checklist_model_ = new CTypeChecklistModel(checklist_, this);
  checklist_view_ = new QTableView(checklist_panel_);
  checklist_view_->setObjectName("extension checklist");
  checklist_view_->setModel(checklist_model_);
  checklist_view_->setSelectionMode(QAbstractItemView::NoSelection);
  checklist_view_->setShowGrid(false);
  checklist_view_->verticalHeader()->hide();
  // Row height follows the font: its height plus 6 pixels.
  checklist_view_->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  // Widths are given for 96 dpi and scaled: at 144 dpi the factor 1.5 makes them 150, 360 and 540
  // pixels.
  const double dpi = logicalDpiX() / 96.0;
  checklist_view_->setColumnWidth(0, static_cast<int>(100 * dpi));
  checklist_view_->setColumnWidth(1, static_cast<int>(240 * dpi));
  checklist_view_->setMinimumWidth(static_cast<int>(360 * dpi));
  checklist_layout->addWidget(checklist_view_, 1);
  auto* ticks = new QHBoxLayout;
  QPushButton* all = MakeButton("Check All", checklist_panel_, ticks);
  QPushButton* none = MakeButton("Uncheck All", checklist_panel_, ticks);
  ticks->addStretch();
  // Off: fragmented videos stay as carved, in one piece from their signature.
  rebuild_ = new QCheckBox("Rebuild fragmented videos", checklist_panel_);
  rebuild_->setObjectName(rebuild_->text());
  // On by default, so a search rebuilds fragmented videos unless it is unticked.
  rebuild_->setChecked(true);
  ticks->addWidget(rebuild_);
  checklist_layout->addLayout(ticks);
  // The checklist is shown once the drive and range are checked.
  checklist_panel_->hide();
  row->addWidget(checklist_panel_);

  type_list_ = MakeTypeTable(TypeModel(), "type list", {60, 100}, this);
  row->addWidget(type_list_);

  recovered_ = new CRecoveredFilesModel(this);
  recovered_view_ = new QListView(this);
  recovered_view_->setObjectName("recovered files");
  recovered_view_->setModel(recovered_);
  // Uniform item sizes and a batched layout in batches of 200 keep a long list of found files
  // quick to lay out.
  recovered_view_->setUniformItemSizes(true);
  recovered_view_->setLayoutMode(QListView::Batched);
  recovered_view_->setBatchSize(200);
  recovered_view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  recovered_view_->setIconSize(QSize(24, 24));
  auto* results = new QVBoxLayout;
  results->addWidget(recovered_view_, 1);
  // Only Video Search gets the reference button and a CWorkerRun of its own on app.search;
  // elsewhere reference_ stays null, and the checks on it below and in UpdateReferenceButton rely
  // on that.
  if (mode == SearchMode::kVideo) {
    auto* beside = new QHBoxLayout;
    beside->addStretch();
    reference_ = MakeButton("Reference video...", this, beside);
    reference_->setToolTip(
        "Rebuild the selected video, found without its index (the camera never finished it), with a whole "
        "clip of the same camera");
    reference_->setEnabled(false);
    results->addLayout(beside);
    reference_run_ = new CWorkerRun(app.search, ui, this);
  }
  row->addLayout(results, 1);
  FollowCarvedList(*recovered_view_, *recovered_, 10, "Clearing recovered file window...",
                   "To maintain the speed of recovery, recovered file window is cleared after every 2000 files.");
  ModeArea().addLayout(row, 1);

  connect(all, &QPushButton::clicked, this, [this] { checklist_model_->SetAll(true); });
  connect(none, &QPushButton::clicked, this, [this] { checklist_model_->SetAll(false); });
  // Double-clicking opens the found file at the item's path.
  connect(recovered_view_, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
    if (index.isValid()) OpenCarvedFile(index.data(CCarvedFilesModel::kPathRole).toString());
  });
  if (reference_ != nullptr) {
    connect(recovered_view_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { UpdateReferenceButton(); });
    connect(reference_, &QPushButton::clicked, this, [this] { RebuildWithReference(); });
  }
}

void CSigDuplicate::UpdateReferenceButton() {
  if (reference_ == nullptr) return;
  const QModelIndex current = recovered_view_->currentIndex();
  // Enabled only while the mode's controls are, no rebuild runs, and a file is current.
  reference_->setEnabled(controls_enabled_ && !reference_run_->Running() && current.isValid());
}

void CSigDuplicate::RebuildWithReference() {
  const QModelIndex current = recovered_view_->currentIndex();
  if (!current.isValid() || reference_run_->Running()) return;
  const QString found = current.data(CCarvedFilesModel::kPathRole).toString();
  const QString type = current.data(CCarvedFilesModel::kTypeRole).toString();
  // The dialog opens in the folder of the found file.
  const QString reference =
      QFileDialog::getOpenFileName(this, "Reference video", QFileInfo(found).absolutePath(),
                                   "Videos (*.mp4 *.MP4 *.mov *.MOV *.m4v *.M4V *.3gp *.3GP);;All files (*)");
  if (reference.isEmpty()) return;
  // Both paths are captured by value, so the worker's callable does not reach back into the
  // window.
  const std::filesystem::path found_path = found.toStdString();
  const std::filesystem::path reference_path = reference.toStdString();
  const bool started = reference_run_->Start(
      [found_path, reference_path](std::stop_token stop) {
        // The rebuild is given a list holding the one chosen reference.
        const std::filesystem::path references[] = {reference_path};
        return RebuildFoundClip(found_path, references, std::move(stop));
      },
      [this, type](const FoundClipRebuild& result) {
        UpdateReferenceButton();
        if (result.written) {
          const QString path = QString::fromStdString(result.path.string());
          const QString text = QString::fromStdString(result.text);
          // A written rebuild joins the list as a new line of the same type, with kind kDamaged,
          // 1.0 and the rebuild's text.
          recovered_->Append({CarvedFile{type, path, QFileInfo(path).fileName(), VerdictKind::kDamaged, 1.0, text}});
          App().ui.ShowMessage(result.path.filename().string() + ": " + result.text);
        } else {
          App().ui.ShowMessage(result.text);
        }
      });
  // While the rebuild runs, Running keeps the button off; when Start refused, it stays as it was.
  UpdateReferenceButton();
  // When Start refuses, the user is told to wait for the running search.
  if (!started) App().ui.ShowMessage("Another search is running: rebuild the video once it has ended.");
}

void CSigDuplicate::SelectionChecked() {
  // Rows are only added before the first search; a frozen list just has its files read again.
  const DefinitionLoad load = FillTypeChecklist(kind_.general_file, kind_.advance_file, 0, *checklist_);
  if (!load.opened) {
    App().ui.ShowMessage(load.error);
    // A definition file gone from beside the program ends it, as at start-up.
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    return;
  }
  // Sorted by extension before the model resets, so views see the rows in that order.
  checklist_->SortByExtension();
  checklist_model_->Refresh();
  // The descriptions are read whole: the column takes the longest.
  checklist_view_->resizeColumnToContents(1);
  // The minimum width fits both columns, a vertical scroll bar and the frame on each side, plus 2
  // pixels, so both columns show whole beside the scroll bar.
  checklist_view_->setMinimumWidth(checklist_view_->columnWidth(0) + checklist_view_->columnWidth(1) +
                                   style()->pixelMetric(QStyle::PM_ScrollBarExtent) +
                                   2 * checklist_view_->frameWidth() + 2);
  checklist_panel_->show();
}

std::optional<CarvingJob> CSigDuplicate::PrepareSearch(CarvingRequest& request) {
  // The tick of Rebuild fragmented videos goes into the request's options.
  request.options.rebuild_videos = rebuild_->isChecked();
  // The type table is built anew from the checklist before each search, and the recovered list is
  // emptied.
  TypeModel().SetTable(CarvedTypeTable::ForChecklist(*checklist_));
  recovered_->Clear();
  return PrepareSignatureSearch(App(), kind_, *checklist_, request);
}

// Files found during the search are appended to the recovered list.
void CSigDuplicate::ListFiles(const QList<CarvedFile>& files) { recovered_->Append(files); }

void CSigDuplicate::SetModeControlsEnabled(bool enabled) {
  checklist_panel_->setEnabled(enabled);
  // The flag is kept so UpdateReferenceButton can follow it whenever the selection or a rebuild
  // changes.
  controls_enabled_ = enabled;
  UpdateReferenceButton();
}

}  // namespace pellora::gui
