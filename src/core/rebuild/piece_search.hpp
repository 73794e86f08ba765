// Rebuilding a file whose check reads it from its first byte and says where it stops making sense
// (a photo's decode): when its run breaks, the pieces that carry it on past the break. Each layout
// tried is checked whole, so a file is complete only when the check ran cleanly through to its end
// across every piece.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <stop_token>
#include <vector>

#include "rebuild/cluster_index.hpp"
#include "rebuild/continuation_search.hpp"

namespace pellora {

// What a check says of the file laid out as a list of pieces, the last of which runs on.
struct LayoutCheck {
  enum class Outcome : std::uint8_t {
    kComplete,  // clean through to the file's end: length is the file's length
    kBreaks,    // length is the offset in the file where the check noticed the break
    kUnknown,   // nothing to say (unreadable): the layout is not taken
  };
  Outcome outcome = Outcome::kUnknown;
  std::uint64_t length = 0;
  // kBreaks: the file's own end came before its data was all there (a photo's EOI before its last
  // MCU): what is missing lies before the break, so nothing after it carries the layout on.
  bool ended_early = false;
};

// Checks the file laid out as `pieces`; the last piece's length is how far it may run at most.
using LayoutChecker = std::function<LayoutCheck(std::span<const MediumRun> pieces)>;
// Whether the file's data could go on at this sector-aligned medium offset (a cheap look before a
// check: not blank, nothing the format never holds there).
using ContinuationHint = std::function<bool(std::uint64_t medium_offset)>;

// How hard the search looks for one file: the budget a card of nothing but broken headers is
// bounded by.
struct PieceSearchBudget {
  std::uint64_t checks = 400;        // layouts checked, per file
  std::uint32_t max_pieces = 16;     // pieces a file may be made of
  std::uint32_t boundaries = 4;      // cluster borders before a break tried as the end of its piece
  std::uint64_t nearby = 4096;       // clusters after the gap, then before the file's start, looked at first
  std::uint64_t skip_window = 8192;  // bytes before a break searched for a small foreign block
};

struct PieceSearchRequest {
  std::uint64_t start = 0;  // medium offset of the file's first byte
  std::uint64_t limit = 0;  // the most bytes the file may have
  // Where the check of the file in one run broke (an offset in the file).
  std::uint64_t first_break = 0;
  // From this offset of the file on, the hint speaks of its bytes (before it lie headers).
  std::uint64_t hinted_from = 0;
  PieceSearchBudget budget;
  std::stop_token stop;
};

struct PieceSearchResult {
  bool complete = false;        // the check ran cleanly to the end across `runs`
  std::vector<MediumRun> runs;  // complete: the file's bytes, in its order
  std::uint64_t checks = 0;
  bool budget_spent = false;
  bool stopped = false;
};

// The small foreign blocks a run may carry (an indirect block, a sector of another file): the
// sizes skipped before clusters are searched.
inline constexpr std::uint32_t kForeignBlockSizes[] = {512, 1024, 2048, 4096, 8192};

// Searches for the pieces of the file that starts at request.start and, laid in one run, breaks at
// request.first_break. A break is looked for where the check noticed it, and earlier where the hint
// first says the data stops (a check may run on through foreign bytes for a while). At each: first
// a small foreign block skipped; then, for the last cluster borders before the break (nearest first), the
// candidate clusters after the gap at growing distance, then those before the file's start, then
// the rest. A candidate whose first cluster checks cleanly is followed (depth first) to the next
// break; the search ends with the first layout that checks cleanly to the end, or with the budget.
// `candidates`: sorted clusters of the index where the file's data could go on (free, no file
// starts there); clusters the index has taken since are passed over.
// Where the file laid in one run is its own for sure: up to the first sector the hint rejects after
// hinted_from, or else the cluster borders the search may cut it at before its break.
std::uint64_t KeptLength(const ClusterGeometry& geometry, const ContinuationHint& hint,
                         const PieceSearchRequest& request);

PieceSearchResult FindPieces(const ClusterIndex& index, std::span<const std::uint64_t> candidates,
                             const LayoutChecker& check, const ContinuationHint& hint,
                             const PieceSearchRequest& request);

}  // namespace pellora
