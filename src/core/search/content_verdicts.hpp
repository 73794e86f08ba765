// Whether the files of a Basic or Deep Search's list are whole, by a check of their content: a
// photo is decoded from the bytes its extents give. Files of other kinds stay unchecked.
#pragma once

#include <cstddef>
#include <span>
#include <stop_token>
#include <vector>

#include "found/found_volumes.hpp"
#include "model/file_list.hpp"
#include "model/verdict.hpp"
#include "state/app_state.hpp"

namespace pellora {

// A file line whose content a check speaks of (a JPEG, by its name).
bool HasContentCheck(const FileListRow& row);

// The verdict on one file line, read on the volume it was listed from; unchecked when the line has
// no check, its bytes cannot be placed, or the stop came first. Only reads app's results.
Verdict ContentVerdict(AppState& app, const FileListRow& row, std::stop_token stop = {});
// The same, on the volumes and results of any search (Scan Card keeps one per part of the card).
Verdict ContentVerdict(const FoundVolumes& volumes, const RecoveredResults& results, SectorAccess& sectors,
                       ErrorReporter& reporter, const FileListRow& row, std::stop_token stop = {});

// The same for a line whose content was already taken from volumes: a deleted photo's guessed
// clusters are checked, and content becomes the rebuild where one decodes, as its save takes it.
Verdict ContentVerdict(const FoundVolumes& volumes, SectorAccess& sectors, const FileListRow& row,
                       FoundContent& content, std::stop_token stop);

struct RowVerdict {
  std::size_t row = 0;  // the index into the rows checked
  Verdict verdict;
};
// The verdicts of the rows that have a check, in order, from `first` on, until `most` of them
// were checked or the stop came: a window shows them a batch at a time.
std::vector<RowVerdict> CheckRows(AppState& app, std::span<const FileListRow> rows, std::size_t first, std::size_t most,
                                  std::stop_token stop = {});

// Every row with a check gets its verdict (the CLI's listing).
void CheckAllRows(AppState& app, std::vector<FileListRow>& rows, std::stop_token stop = {});

}  // namespace pellora
