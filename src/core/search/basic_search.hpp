// Basic Search: the worker that rebuilds the folder tree of a recognised partition, and its hand-over.
#pragma once

#include <stop_token>

#include "state/app_state.hpp"
#include "state/search_tables.hpp"

namespace pellora {

inline constexpr std::string_view kUnableToCalculateParams =
    "Unable to calculate partition parameters.\n\nPlease select the partition from the list of Logical Drive or "
    "click on \u2018Search more Partitions\u2019 in case of deleted or missing Drives.";

// How a Basic Search ended.
struct BasicSearchOutcome {
  bool scanned = false;          // the partition's structures could be read and were scanned
  bool stopped = false;          // stopped, or the medium ended under it; what was found is arranged
  bool results_empty = true;     // the result tree holds no folder
  UnreadableSummary unreadable;  // the sectors it could not read
};

// What a Basic Search hands back when it ends: the tables it filled and how it ended.
struct BasicSearchResult {
  SearchTables tables;
  BasicSearchOutcome outcome;
};

// Before the worker, on the thread that owns the state: the flags of a new search are cleared and
// the tables taken (the state's results leave it while the search runs).
SearchTables BeginBasicSearch(AppState& app);

// The Basic Search worker over the partition that validation made current (copied into tables):
// recognises its boot sector (or rebuilds FAT values without one), scans for lost folders (FAT) or
// every record of the $MFT (NTFS) and arranges what it found into the result tree of the tables it
// hands back. A stop request ends the scan at its next chunk or record and arranges exactly what
// was found.
BasicSearchResult RunBasicSearch(SearchTables tables, SectorAccess& sectors, Ui& ui, ErrorReporter& reporter,
                                 std::stop_token stop);

// After the worker, on the thread that owns the state: what the search found becomes the state's
// and a stop is remembered. The end message follows with ShowBasicEndMessage, once the caller shows
// the tree.
BasicSearchOutcome TakeBasicSearchResult(AppState& app, BasicSearchResult&& result);
void ShowBasicEndMessage(AppState& app, const BasicSearchOutcome& outcome);

// The whole road on one thread: begun, searched, taken, and the end message shown.
BasicSearchOutcome RunBasicSearch(AppState& app, std::stop_token stop);

}  // namespace pellora
