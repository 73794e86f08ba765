#pragma once

#include <stop_token>
#include <vector>

#include "found/found_volumes.hpp"
#include "model/file_list.hpp"
#include "state/app_state.hpp"

namespace pellora {

// The file lines of a folder of the result tree, read on the volume its files lie on (the "Root"
// item: every volume's root directory). What the reading learnt is not kept.
std::vector<FileListRow> FileLines(AppState& app, ItemId item, std::stop_token stop = {});

// The file list shown when a folder is selected: its child folders, then its files. A folder whose
// children still carry made-up names has its directory read for their names first. A stop ends
// the reading early with what was listed. ReadFileList only reads app's results; it may run on a
// worker while the owner of the results shows them, and KeepFileListFill keeps what it learnt.
FileListFill ReadFileList(AppState& app, ItemId item, std::stop_token stop = {});
void KeepFileListFill(AppState& app, const FileListFill& fill);

// Both steps at once, for the thread that owns the results.
std::vector<FileListRow> FillFileList(AppState& app, ItemId item, std::stop_token stop = {});

}  // namespace pellora
