/*
 * Asks for a file with a save dialog that opens in folder, proposes "report.xml" and adds ".xml"
 * to a name typed without it, then writes the report there as DFXML. A failed write puts
 * WriteDfxml's reason in front of the person.
 */
#include "report_saving.hpp"

#include <QFileDialog>

#include "common/ui.hpp"

namespace pellora::gui {

bool SaveReportAs(QWidget* parent, Ui& ui, const RecoveryReport& report, const std::filesystem::path& folder) {
  QFileDialog dialog(parent, "Save Report", QString::fromStdString(folder.string()), "DFXML reports (*.xml)");
  dialog.setObjectName("Save Report");
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setDefaultSuffix("xml");
  dialog.selectFile("report.xml");
  // Cancelling, or accepting with no file chosen, writes nothing and returns false.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  std::string why;
  if (WriteDfxml(report, dialog.selectedFiles().front().toStdString(), &why)) return true;
  ui.ShowMessage(why);
  return false;
}

}  // namespace pellora::gui
