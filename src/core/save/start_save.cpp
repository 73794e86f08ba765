/*
 * Decides what Save Data takes and whether it may start. SaveDataSource chooses between the tree
 * and the rows, and SaveAllowed reports the first refusal that applies. StartSave runs those
 * checks and the destination check, then hands the request to the saving worker.
 */
#include "save/start_save.hpp"

#include "save/destination_check.hpp"

namespace pellora {

SaveSource SaveDataSource(const ResultTree& tree, bool rows_selected) {
  // Only the first tree item's check state is read. Partly checked counts as ticked, so that case
  // with rows selected still picks the tree.
  const bool ticked = !tree.Empty() && tree.Check(tree.FirstItem()) != CheckState::kUnchecked;
  return !ticked && rows_selected ? SaveSource::kSelectedRows : SaveSource::kCheckedTree;
}

bool SaveAllowed(AppState& app, SaveSource source, std::size_t selected_rows) {
  const ResultTree& tree = app.results.tree;
  std::string_view refusal;
  if (app.search.Running()) {
    refusal = kStillScanningText;
  } else if (tree.Empty()) {
    refusal = kSaveNotAvailableText;
  } else if (source == SaveSource::kCheckedTree ? tree.Check(tree.FirstItem()) == CheckState::kUnchecked
                                                : selected_rows == 0) {
    refusal = kNothingSelectedText;
  }
  if (refusal.empty()) return true;
  app.ui.ShowMessage(refusal, kMessageCaption);
  return false;
}

bool StartSave(AppState& app, SaveRequest request) {
  if (app.saving.Running()) return false;
  if (!SaveAllowed(app, request.source, request.rows.size()) || !CheckDestination(app, request.destination)) {
    // A refused save records kRefused. A save that is already running returns false without
    // changing save.end.
    app.save.end = SaveEnd::kRefused;
    return false;
  }
  // The request is moved into the worker's closure, but app is captured by reference and must
  // outlive the save.
  return app.saving.Start(
      [&app, request = std::move(request)](std::stop_token stop) { RunSave(app, request, std::move(stop)); });
}

}  // namespace pellora
