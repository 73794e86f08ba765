// "Find in List": the next file or folder whose name holds what was typed.
#pragma once

#include <QDialog>

#include "common/worker.hpp"
#include "model/result_tree.hpp"

class QLabel;
class QLineEdit;

namespace pellora::gui {

class CQtUi;
class CResultPanel;

// "Find in List": a name (or part of one) typed, "Find Next" selects the next file or folder line
// whose name holds it: first below the selected line of the file list, then in the folders of the
// result tree after the selected one, in the order the tree shows them (from the top again after
// the last). Those folders are read on a worker behind the please-wait window, which "Stop" ends;
// the folder found is selected with its line. Letter case does not count.
class CFindInList final : public QDialog {
  Q_OBJECT

 public:
  CFindInList(CResultPanel& results, const ResultTree& tree, CQtUi& ui, QWidget* parent = nullptr);
  // False when nothing matches (or the search was stopped).
  bool FindNext();

 private:
  bool FindInFileList(const QString& text);
  bool FindInFolders(const QString& text);

  CResultPanel& results_;
  const ResultTree& tree_;
  CQtUi& ui_;
  QLineEdit* text_ = nullptr;
  QLabel* outcome_ = nullptr;
  WorkerSlot finding_;
};

}  // namespace pellora::gui
