// The "Scan Card" window: one Start finds everything on a card.
#include "scan_card.hpp"

#include <QFileDialog>
#include <QLabel>
#include <QPushButton>

#include <algorithm>
#include <ctime>

#include "app/scan_card_save.hpp"
#include "app/startup.hpp"
#include "app/validate_selection.hpp"
#include "dialogs.hpp"
#include "drive_panel.hpp"
#include "qt_ui.hpp"
#include "result_panel.hpp"
#include "result_tree_model.hpp"
#include "save/destination_check.hpp"
#include "scan_progress.hpp"
#include "state/found_results.hpp"
#include "storage/source_medium.hpp"
#include "wait_dlg.hpp"
#include "worker_run.hpp"

namespace pellora::gui {

namespace {

// "Found by content: 3 JPG, 1 MP4"
std::string CarvedSummary(const ScanCardResult& result) {
  std::vector<std::pair<std::string, std::size_t>> types;
  for (const ScanCarvedFile& file : result.carved) {
    auto at = std::find_if(types.begin(), types.end(), [&](const auto& t) { return t.first == file.record.type_name; });
    if (at == types.end())
      types.emplace_back(file.record.type_name, 1);
    else
      ++at->second;
  }
  std::string text;
  for (const auto& [type, count] : types) text += (text.empty() ? "" : ", ") + std::to_string(count) + " " + type;
  return text.empty() ? std::string() : "Found by content: " + text;
}

}  // namespace

CScanCard::CScanCard(Program& app, CQtUi& ui, bool system_drives, QWidget* parent)
    : CSearchWindow(app, ui, SearchMode::kBasic, system_drives, parent),
      work_(TemporaryFolder() / ("pellora-scan-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)))) {
  setWindowTitle(FromView(kScanCardTitle));
  setObjectName("CScanCard");
  save_carved_ = MakeButton("Save Found by Content", this, &Buttons());
  save_carved_->setEnabled(false);
  connect(save_carved_, &QPushButton::clicked, this, &CScanCard::SaveFoundByContent);
}

CScanCard::~CScanCard() {
  CScanCard::EndWorkers();
  std::error_code ignored;
  std::filesystem::remove_all(work_, ignored);
}

bool CScanCard::MayDropCarved() {
  if (!AsksOnClose() || SearchRun().Running() || !found_ || found_->carved.empty()) return true;
  return ui_.AskYesNo(std::to_string(found_->carved.size()) +
                          " files found by content are not saved yet and will be lost. Do you want to go on?",
                      false);
}

void CScanCard::reject() {
  if (!MayDropCarved()) return;
  CSearchWindow::reject();
}

void CScanCard::SetSearching(bool searching) {
  CSearchWindow::SetSearching(searching);
  save_carved_->setEnabled(!searching && found_ && !found_->carved.empty());
}

void CScanCard::SaveFoundByContent() {
  if (!found_ || found_->carved.empty() || app_.saving.Running()) return;
  const QString chosen = QFileDialog::getExistingDirectory(this, "Select destination folder.", QString());
  if (chosen.isEmpty()) return;
  const std::filesystem::path destination = chosen.toStdString();
  // Nothing is written onto the card being recovered, however it is reached; the refusal is said.
  if (!DestinationAllowed(app_, device_path_, destination)) return;
  const std::filesystem::path folder = destination / ScanFolderName(card_name_, std::time(nullptr));
  const std::optional<CarvedSaveReport> report =
      WaitFor(ui_, app_.saving, this, "Saving the files found by content...",
              [files = found_->carved, folder](std::stop_token stop) { return SaveCarvedFiles(files, folder, stop); });
  if (!report) return;
  // Moved out of the scan's folder: a second save finds them in their place.
  found_->carved.clear();
  SetSearching(false);
  Inform(this, QString("%1 files saved into %2, %3 already there, %4 could not be saved.")
                   .arg(report->written)
                   .arg(QString::fromStdString(folder.string()))
                   .arg(report->same_skipped)
                   .arg(report->failed));
}

void CScanCard::Start() {
  if (!ReadyToStart() || !MayDropCarved()) return;
  const std::optional<int> item = log_item_ ? log_item_ : app_.drive_listing.tree.selected;
  std::shared_ptr<ScanCardLog> log = std::exchange(log_to_show_, nullptr);
  log_item_.reset();
  std::optional<ScanCardRequest> request = item ? BeginScanCard(app_, *item, work_, std::time(nullptr)) : std::nullopt;
  if (!request) {
    Inform(this, FromView(kSelectDriveFirst));
    return;
  }
  found_.reset();
  card_name_ = request->card_name;
  device_path_ = request->device_path;
  BeginSearch();
  SearchRun().Start(
      [this, request = std::move(*request), log](std::stop_token stop) {
        const ScanCardServices services{.sectors = app_.sectors,
                                        .ui = app_.ui,
                                        .reporter = app_.reporter,
                                        .progress = [this](const ScanProgress& progress) {
                                          // Batched by the Ui: cheap on the scan's thread.
                                          app_.ui.ShowText(UiText::kHint, std::string(ScanStepText(progress.step)) +
                                                                              ": " + ScanCountsText(progress.counts));
                                        }};
        if (log) return ScanResultOfLog(std::move(*log), request, services, std::move(stop)).result;
        return RunScanCard(request, services, std::move(stop));
      },
      [this](ScanCardResult result) {
        // The part with the most files is shown as the search windows show theirs.
        auto best = std::max_element(result.parts.begin(), result.parts.end(), [&](const auto& a, const auto& b) {
          const auto files = [&](const ScanCardPart& part) {
            return std::count_if(result.named.begin(), result.named.end(),
                                 [&](const ScanNamedFile& f) { return &result.parts[f.part] == &part; });
          };
          return files(a) < files(b);
        });
        if (best != result.parts.end()) InstallFound(app_, std::move(best->results), std::move(best->volumes));
        EndSearch();
        // Everything found is what a person wants back: all of it is ticked for "Save Data".
        if (!app_.results.tree.Empty())
          ResultModel().setData(ResultModel().IndexOf(app_.results.tree.FirstItem()), Qt::Checked, Qt::CheckStateRole);
        const std::string counts = ScanCountsText(result.counts);
        const std::string carved = CarvedSummary(result);
        Progress().Hint().setText(
            FromView(result.Empty() ? std::string(kScanNothingFound) : counts + (carved.empty() ? "" : ". " + carved)));
        found_ = std::make_unique<ScanCardResult>(std::move(result));
        SetSearching(false);
      });
}

}  // namespace pellora::gui
