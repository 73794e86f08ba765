// Small helpers every window uses: buttons named by their labels, message boxes, texts.
#include "dialogs.hpp"

#include <QPushButton>

#include "common/product.hpp"

namespace pellora::gui {

// Builds the widgets and texts that every window uses in the same way. MakeButton names each
// button by its label and never makes it a default by itself. SetUpMessageBox tags each
// message-box button with its index under the "answer" property. ClickedButton reads that property
// back, so callers compare against indices rather than button pointers. Inform and
// EndMessageAdvice build their text and box on these helpers.
QPushButton* MakeButton(const QString& label, QWidget* parent, QBoxLayout* layout) {
  auto* button = new QPushButton(label, parent);
  button->setObjectName(label);
  button->setAutoDefault(false);
  if (layout != nullptr) layout->addWidget(button);
  return button;
}

QString ProductCaption() { return FromView(kProductName); }

void SetUpMessageBox(QMessageBox& box, QMessageBox::Icon icon, const QString& caption, const QString& text,
                     const QStringList& buttons, int default_index) {
  box.setIcon(icon);
  box.setWindowTitle(caption);
  box.setText(text);
  box.setTextFormat(Qt::PlainText);
  for (int index = 0; index < buttons.size(); ++index) {
    // Only the first button takes the accept role. Every later one is a reject, whatever its
    // label.
    QPushButton* button = box.addButton(buttons[index], index == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
    button->setObjectName(buttons[index]);
    button->setProperty("answer", index);
    if (index == default_index) box.setDefaultButton(button);
  }
  // The last button is the escape button. In {"Removable Disk", "Logical Volume", "Cancel"},
  // Escape answers 2.
  if (!buttons.isEmpty()) box.setEscapeButton(box.buttons().constLast());
}

int ClickedButton(const QMessageBox& box) {
  const QAbstractButton* clicked = box.clickedButton();
  // A box closed without any of its buttons gives -1. A button added without the "answer" property
  // would read as 0.
  return clicked == nullptr ? -1 : clicked->property("answer").toInt();
}

void Inform(QWidget* parent, const QString& text, const QString& caption) {
  QMessageBox box(parent);
  SetUpMessageBox(box, QMessageBox::Information, caption, text, {"OK"});
  box.exec();
}

QString EndMessageAdvice() {
  // %1 takes the product's support address.
  return QString(
             "Need help? Write to %1.\n\nSave the recovered data to a different drive, never to the card you "
             "are recovering from.")
      .arg(FromView(kSupportEmail));
}

}  // namespace pellora::gui
