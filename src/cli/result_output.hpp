// The result tree of a Basic or Deep Search, printed or as JSON, and saving it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli_context.hpp"
#include "fat/found_partition.hpp"
#include "model/file_list.hpp"
#include "shared_options.hpp"
#include "state/app_state.hpp"

namespace pellora::cli {

// The files of a folder of the result tree, from the volume they lie on.
using FileLister = std::function<std::vector<FileListRow>(ItemId item)>;
// The lister of the state's results.
FileLister ResultFiles(AppState& app);

// The result tree as `tree` draws it: folders first, then each folder's files.
void PrintResultTree(AppState& app, const FileLister& files);
// Prints a command's JSON document: members with the result tree as "root" (null when empty),
// written out folder by folder as it is listed rather than built whole.
void PrintResultDocument(AppState& app, const FileLister& files, const nlohmann::json& members);

// Saves the selection after the search, with Ctrl-C asking whether to stop. False unless every
// selected file was written whole (refused, stopped, out of space, or files not saved).
bool SaveResults(CliContext& context, const SaveOptions& options, const FileLister& files);
nlohmann::json SaveJson(const AppState& app);
// What a search or a save could not read: {"bytes", "areas", "text"}.
nlohmann::json UnreadableJson(const UnreadableSummary& unreadable);
// The FAT partitions a Deep Search found (or its log holds), one object each; none for the other
// file systems.
nlohmann::json PartitionsJson(const AppState& app);

// The log of --log-out FILE.DMC, written when it was asked for. False when it was asked for and not
// written (nothing was found, or the file could not be written; the message says which).
bool WriteLogOut(CliContext& context, const std::optional<std::string>& log_out);

}  // namespace pellora::cli
