// "Find in List": the next file or folder whose name holds what was typed.
#include "find_in_list.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <optional>
#include <vector>

#include "dialogs.hpp"
#include "file_list_model.hpp"
#include "result_panel.hpp"
#include "result_tree_model.hpp"
#include "wait_dlg.hpp"

namespace pellora::gui {

CFindInList::CFindInList(CResultPanel& results, const ResultTree& tree, CQtUi& ui, QWidget* parent)
    : QDialog(parent), results_(results), tree_(tree), ui_(ui) {
  setWindowTitle("Find in List");
  setObjectName("CFindInList");
  auto* layout = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  auto* label = new QLabel("Find what:", this);
  text_ = new QLineEdit(this);
  text_->setObjectName("find what");
  text_->setMinimumWidth(260);
  label->setBuddy(text_);
  row->addWidget(label);
  row->addWidget(text_, 1);
  layout->addLayout(row);
  outcome_ = new QLabel(this);
  outcome_->setObjectName("find outcome");
  layout->addWidget(outcome_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  QPushButton* next = MakeButton("Find Next", this, buttons);
  next->setDefault(true);
  QPushButton* close = MakeButton("Close", this, buttons);
  layout->addLayout(buttons);
  connect(next, &QPushButton::clicked, this, &CFindInList::FindNext);
  connect(text_, &QLineEdit::returnPressed, this, &CFindInList::FindNext);
  connect(close, &QPushButton::clicked, this, &QDialog::close);
}

bool CFindInList::FindNext() {
  const QString text = text_->text().trimmed();
  if (text.isEmpty()) return false;
  if (!results_.CanReadResults()) return false;
  const bool found = FindInFileList(text) || FindInFolders(text);
  outcome_->setText(found ? QString() : QString("\u201c%1\u201d was not found.").arg(text));
  return found;
}

bool CFindInList::FindInFileList(const QString& text) {
  QTableView& view = results_.Files();
  const int rows = view.model()->rowCount();
  for (int row = view.currentIndex().isValid() ? view.currentIndex().row() + 1 : 0; row < rows; ++row) {
    const QModelIndex name = view.model()->index(row, CFileListModel::kName);
    if (!name.data().toString().contains(text, Qt::CaseInsensitive)) continue;
    view.setCurrentIndex(name);
    view.selectRow(row);
    view.scrollTo(name);
    return true;
  }
  return false;
}

bool CFindInList::FindInFolders(const QString& text) {
  // The folders in the order the tree shows them; no recursion, a recovered tree may be deep.
  std::vector<ItemId> order;
  std::vector<ItemId> pending(tree_.TopLevel().rbegin(), tree_.TopLevel().rend());
  while (!pending.empty()) {
    const ItemId item = pending.back();
    pending.pop_back();
    order.push_back(item);
    const std::vector<ItemId>& children = tree_.Children(item);
    pending.insert(pending.end(), children.rbegin(), children.rend());
  }
  if (order.empty()) return false;
  // From the folder after the selected one round to the selected one itself, whose lines above
  // the selected line come last.
  const ItemId current = CResultTreeModel::ItemOf(results_.Tree().currentIndex());
  std::size_t start = 0;
  for (std::size_t at = 0; at < order.size(); ++at)
    if (order[at] == current) start = at + 1;
  // A folder whose own name matches is found before its files; titles are read here, on the GUI
  // thread that owns the tree.
  std::vector<std::pair<ItemId, bool>> visit;
  for (std::size_t step = 0; step < order.size(); ++step) {
    const ItemId folder = order[(start + step) % order.size()];
    visit.emplace_back(folder, QString::fromStdString(tree_.Title(folder)).contains(text, Qt::CaseInsensitive));
  }

  struct Found {
    ItemId folder = kNoItem;
    FileListFill fill;
    bool by_title = false;
  };
  // The folders are read on the finder's worker alone; a list still being filled is filled again
  // when nothing else is shown.
  const bool was_filling = results_.FillingFileList();
  results_.StopFileList();
  CResultPanel& results = results_;
  auto found = WaitFor(
      ui_, finding_, this, "Searching the files of the results...",
      [&results, visit = std::move(visit), text](std::stop_token stop) -> std::optional<Found> {
        for (const auto& [folder, title_matches] : visit) {
          if (stop.stop_requested()) break;
          FileListFill fill = results.ReadFolder(folder, stop);
          if (title_matches) return Found{folder, std::move(fill), true};
          for (const FileListRow& row : fill.rows)
            if (QString::fromStdString(row.name).contains(text, Qt::CaseInsensitive))
              return Found{folder, std::move(fill)};
        }
        return std::nullopt;
      },
      true);
  if (!found || !*found) {
    if (was_filling)
      results_.ListSelectedFolder();
    else
      results_.CheckVerdicts();
    return false;
  }
  const bool by_title = (*found)->by_title;
  results_.ShowFolder((*found)->folder, std::move((*found)->fill));
  return by_title || FindInFileList(text);
}

}  // namespace pellora::gui
