// "Save Report...": the report of a window's last save or carving run, written where the person
// chooses.
#pragma once

#include <QString>

#include <filesystem>

#include "model/recovery_report.hpp"

class QWidget;

namespace pellora {
class Ui;
}

namespace pellora::gui {

// Asks where the report goes (a save-file dialog named "Save Report", starting in folder) and
// writes it there whole; a report that cannot be written says why and leaves nothing behind.
// True when written.
bool SaveReportAs(QWidget* parent, Ui& ui, const RecoveryReport& report, const std::filesystem::path& folder);

}  // namespace pellora::gui
