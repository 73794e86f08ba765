// The end of a save that did not write everything: the counts and each file not saved whole, with why.
#pragma once

#include <QDialog>

#include "state/save_state.hpp"

namespace pellora::gui {

// Says that not everything was saved (and, when it was so, that the destination was full or the
// save was stopped), beside the counts, and lists every file not saved or saved incomplete or
// damaged with why. Files the person chose to keep as they were are not listed: they are no loss.
class CSaveEndDlg final : public QDialog {
  Q_OBJECT

 public:
  CSaveEndDlg(const SaveState& state, QWidget* parent = nullptr);
};

// Whether a save that ended so gets this window: it ran and did not write everything.
bool NeedsSaveEndWindow(const SaveState& state);

}  // namespace pellora::gui
