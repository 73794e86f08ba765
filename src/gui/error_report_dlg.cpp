// The report window of a failed operation, with what to send to support.
#include "error_report_dlg.hpp"

#include <QClipboard>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <QUrl>
#include <QVBoxLayout>

#include "dialogs.hpp"

namespace pellora::gui {

// Builds the window top to bottom: the bold headline, the report body in an editable text box, the
// hint button and the button row; the report is copied into report_ so ContactSupport can read its
// mail link later.
CErrorReportDlg::CErrorReportDlg(const ErrorReport& report, QWidget* parent) : QDialog(parent), report_(report) {
  setWindowTitle(ProductCaption());
  setObjectName("CErrorReportDlg");
  auto* layout = new QVBoxLayout(this);
  auto* headline = new QLabel(QString::fromStdString(report.headline), this);
  headline->setObjectName("headline");
  headline->setWordWrap(true);
  QFont bold = headline->font();
  bold.setBold(true);
  headline->setFont(bold);
  layout->addWidget(headline);

  // The body stays editable, and CopyInformation copies whatever the box holds at that moment, not
  // the original report body.
  body_ = new QTextEdit(this);
  body_->setObjectName("body");
  body_->setPlainText(QString::fromStdString(report.body));
  layout->addWidget(body_);

  auto* hint = new QPushButton("Click here to know how to get Hardware and Software details", this);
  hint->setObjectName(hint->text());
  hint->setFlat(true);
  connect(hint, &QPushButton::clicked, this, [this] {
    Inform(this,
           "Open Disks, select your Storage Media and take screenshot.\n\n\nOpen Settings > About and take "
           "screenshot.");
  });
  layout->addWidget(hint, 0, Qt::AlignLeft);

  auto* buttons = new QDialogButtonBox(this);
  // Each button is named after its label so the findChild lookups below can find it; a label
  // changed here must change there too. Auto-default is off on all three so only OK, made default
  // below, answers Enter.
  for (const char* label : {"Copy Information", "Contact Support", "OK"}) {
    QPushButton* button = buttons->addButton(label, QDialogButtonBox::ActionRole);
    button->setObjectName(label);
    button->setAutoDefault(false);
  }
  auto* ok = buttons->findChild<QPushButton*>("OK");
  ok->setDefault(true);
  connect(buttons->findChild<QPushButton*>("Copy Information"), &QPushButton::clicked, this,
          &CErrorReportDlg::CopyInformation);
  connect(buttons->findChild<QPushButton*>("Contact Support"), &QPushButton::clicked, this,
          &CErrorReportDlg::ContactSupport);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  layout->addWidget(buttons);
  resize(640, 480);
}

void CErrorReportDlg::CopyInformation() {
  QClipboard* clipboard = QGuiApplication::clipboard();
  // Without a clipboard nothing is copied and a message is shown instead of the success message.
  if (clipboard == nullptr) {
    Inform(this, "Set clipboard data.");
    return;
  }
  clipboard->setText(body_->toPlainText());
  Inform(this, "Information has been copied successfully.");
}

void CErrorReportDlg::ContactSupport() {
  // TolerantMode lets a mail link with loosely written characters still parse; whether the link
  // actually opened is not checked.
  QDesktopServices::openUrl(QUrl(QString::fromStdString(report_.mail_link), QUrl::TolerantMode));
}

}  // namespace pellora::gui
