// "Please wait": a short piece of window work run behind a modal window that closes at its end.
#include "wait_dlg.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "dialogs.hpp"

namespace pellora::gui {

CPleaseWaitDlg::CPleaseWaitDlg(const QString& text, QWidget* parent, bool stoppable)
    : QDialog(parent), stoppable_(stoppable) {
  setWindowTitle("Please wait...");
  setObjectName("CPleaseWaitDlg");
  setWindowFlag(Qt::WindowCloseButtonHint, stoppable_);
  auto* layout = new QVBoxLayout(this);
  auto* label = new QLabel(text, this);
  label->setObjectName("wait text");
  label->setWordWrap(true);
  label->setMinimumWidth(360);
  layout->addWidget(label);
  auto* bar = new QProgressBar(this);
  bar->setRange(0, 0);  // no measure of how far: the bar only shows that work goes on
  layout->addWidget(bar);
  if (stoppable_) {
    auto* row = new QHBoxLayout;
    row->addStretch();
    connect(MakeButton("Stop", this, row), &QPushButton::clicked, this, &CPleaseWaitDlg::reject);
    layout->addLayout(row);
  }
}

void CPleaseWaitDlg::reject() {
  if (stoppable_) emit StopRequested();
}

void ExecOver(CQtUi& ui, QDialog& dialog, QWidget* window) {
  ui.SetDialogParent(&dialog);
  dialog.exec();
  ui.SetDialogParent(window);
}

}  // namespace pellora::gui
