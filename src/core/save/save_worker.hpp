#pragma once

#include <filesystem>
#include <stop_token>
#include <vector>

#include "model/file_list.hpp"
#include "state/app_state.hpp"
#include "state/save_state.hpp"

namespace pellora {

// What "Save Data" (or "Save" / "Save All" of the tree and the file list) asks for.
struct SaveRequest {
  SaveSource source = SaveSource::kCheckedTree;
  std::vector<FileListRow> rows;      // kSelectedRows: the selected rows of the file list
  std::filesystem::path destination;  // as the destination window gave it
};

// The count window's line once counting is done, and the summary after saving.
std::string SelectedTotalsText(std::uint64_t files, std::uint64_t folders);
std::string SavedTotalsText(std::uint64_t files, std::uint64_t folders);
// The summary's line for a file or folder that did not reach the destination whole:
// "( incomplete : /out/DCIM/IMG_0001 (incomplete).JPG - 4096 of 226792 bytes written; ... )".
std::string UnsavedText(const UnsavedItem& item);
// The counts of a finished save, which add up to the selection: "Saved whole: 4 of 37 files, 2 of
// 2 folders. Damaged: 0. Incomplete: 1. Not saved: 32.", and where a check spoke of any file
// written, " Checked: 3 whole, 1 damaged, 2 unchecked." (a damaged photo was read and written in
// full, but its picture breaks).
std::string SaveCountsText(const SaveState& state);
// Asked after counting when the selection does not fit the destination's free space.
std::string NoRoomQuestion(std::uint64_t free_bytes, std::uint64_t needed_bytes);

// A started save run, on the calling thread (the saving worker): the selection is counted (a stop
// there ends the run before anything is written), then saved into the destination base, then the
// summary and the completion window follow; the completion window only when every selected file
// was written whole. Before anything is written the selection's size is checked against the
// destination's free space: the person may go on or choose another folder (the run then ends as
// kNoRoom). A stop through the token is the saving window's "Stop". How it ended, its counters,
// what was not saved and what could not be read stay in app.save.
void RunSave(AppState& app, const SaveRequest& request, std::stop_token stop = {});

}  // namespace pellora
