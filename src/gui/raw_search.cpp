// The "Photo Search" window: the carving frame with thumbnails and the type table.
#include "raw_search.hpp"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QTableView>
#include <QVBoxLayout>

#include "carved_type_model.hpp"
#include "carving/photo_search.hpp"
#include "thumbs_list.hpp"

namespace pellora::gui {

CRawSearch::CRawSearch(Program& app, CQtUi& ui, bool system_drives, QWidget* parent)
    : CCarvingWindow(app, ui, system_drives, SearchMode::kPhoto,
                     {{"Extension", CCarvedTypeModel::Field::kTypeName},
                      {"Count", CCarvedTypeModel::Field::kFolderCount},
                      {"Folder Name", CCarvedTypeModel::Field::kFolderName}},
                     parent) {
  setObjectName("CRawSearch");
  thorough_ = new QCheckBox("Also perform Thorough Scanning Algorithm Search", this);
  thorough_->setObjectName(thorough_->text());
  thorough_->hide();
  ModeArea().addWidget(thorough_);
  // Off by default: every photo stays where the search has always put it.
  damaged_apart_ = new QCheckBox("Put damaged photos in a \"Damaged\" folder", this);
  damaged_apart_->setObjectName(damaged_apart_->text());
  damaged_apart_->hide();
  ModeArea().addWidget(damaged_apart_);

  auto* row = new QHBoxLayout;
  thumbnails_ = new CThumbsListCtrl(this);
  row->addWidget(thumbnails_, 1);
  TypeModel().SetTable(CarvedTypeTable::ForPhoto(app.photo_definitions));
  type_table_ = MakeTypeTable(TypeModel(), "type table", {100, 100, 100}, this);
  row->addWidget(type_table_);
  ModeArea().addLayout(row, 1);

  connect(thumbnails_, &CThumbsListCtrl::OpenRequested, this, &CRawSearch::OpenCarvedFile);
  // Room for five thumbnails to a row beside the type table, where the screen has it.
  SetPreferredSize({1480, 760});
}

void CRawSearch::SelectionChecked() {
  thorough_->show();
  damaged_apart_->show();
}

std::optional<CarvingJob> CRawSearch::PrepareSearch(CarvingRequest& request) {
  thumbnails_->Clear();
  TypeModel().SetTable(CarvedTypeTable::ForPhoto(App().photo_definitions));
  request.thorough = thorough_->isChecked();
  request.options.damaged_apart = damaged_apart_->isChecked();
  return PreparePhotoSearch(App(), request);
}

void CRawSearch::ListFiles(const QList<CarvedFile>& files) { thumbnails_->AddThumbnails(files); }

void CRawSearch::SetModeControlsEnabled(bool enabled) {
  thorough_->setEnabled(enabled);
  damaged_apart_->setEnabled(enabled);
}

}  // namespace pellora::gui
