#include "rebuild/piece_search.hpp"

#include <algorithm>
#include <optional>

namespace pellora {

namespace {

constexpr std::uint64_t kPieceSector = 512;
// Candidates looked at (most only in memory) per file, however many the index holds.
constexpr std::uint64_t kMaxExamined = std::uint64_t{1} << 22;

class PieceWalk {
 public:
  PieceWalk(const ClusterIndex& index, std::span<const std::uint64_t> candidates, const LayoutChecker& check,
            const ContinuationHint& hint, const PieceSearchRequest& request)
      : index_(index),
        geometry_(index.Geometry()),
        candidates_(candidates),
        check_(check),
        hint_(hint),
        request_(request) {}

  PieceSearchResult Run() {
    if (request_.limit == 0 || request_.first_break == 0 || request_.first_break >= request_.limit)
      return std::move(result_);
    pieces_.push_back({request_.start, request_.limit});
    if (Extend(request_.first_break, 1)) {
      result_.complete = true;
      result_.runs = pieces_;
    }
    return std::move(result_);
  }

 private:
  bool Ended() const { return result_.budget_spent || result_.stopped; }

  // File offset where the last piece begins.
  std::uint64_t LastPieceAt() const {
    std::uint64_t at = 0;
    for (std::size_t i = 0; i + 1 < pieces_.size(); ++i) at += pieces_[i].length;
    return at;
  }

  // Whether the medium bytes [at, at + length) overlap a piece placed before the last one, or the
  // last one up to `last_end`.
  bool Overlaps(std::uint64_t at, std::uint64_t length, std::uint64_t last_end) const {
    for (std::size_t i = 0; i < pieces_.size(); ++i) {
      const MediumRun& piece = pieces_[i];
      const std::uint64_t end = i + 1 == pieces_.size() ? last_end : piece.offset + piece.length;
      if (at < end && piece.offset < at + length) return true;
    }
    return false;
  }

  LayoutCheck Check() {
    if (request_.stop.stop_requested()) {
      result_.stopped = true;
      return {};
    }
    if (result_.checks >= request_.budget.checks) {
      result_.budget_spent = true;
      return {};
    }
    ++result_.checks;
    return check_(pieces_);
  }

  // The last piece cut at file offset `from`, the file going on at medium offset `at`: complete,
  // or followed to its next break when at least `probe` bytes of the new piece check.
  bool Follow(std::uint64_t at, std::uint64_t from, std::uint64_t probe, std::uint32_t depth) {
    const std::uint64_t last_at = LastPieceAt();
    const MediumRun kept = pieces_.back();
    pieces_.back().length = from - last_at;
    // The new piece runs on at most to the next piece placed after it on the medium.
    std::uint64_t length = request_.limit - from;
    for (const MediumRun& piece : pieces_)
      if (piece.offset > at) length = std::min(length, piece.offset - at);
    pieces_.push_back({at, length});
    const LayoutCheck check = Check();
    if (check.outcome == LayoutCheck::Outcome::kComplete && check.length > from) {
      pieces_.back().length = check.length - from;
      return true;
    }
    if (check.outcome == LayoutCheck::Outcome::kBreaks && check.length >= from + probe &&
        Extend(check.length, depth + 1, check.ended_early))
      return true;
    pieces_.pop_back();
    pieces_.back() = kept;
    return false;
  }

  // A small block of foreign bytes inside the run, around the sector `b` where the hint says the data
  // stops (its first sectors may look like data by chance): the file goes on a block size after the
  // block's start, past the sectors the hint rejects.
  bool SkipForeignBlock(std::uint64_t b, std::uint32_t depth) {
    const std::uint64_t last_at = LastPieceAt();
    const std::uint64_t piece_start = pieces_.back().offset;
    constexpr std::uint64_t kLargest = kForeignBlockSizes[std::size(kForeignBlockSizes) - 1];
    std::uint64_t resumes = b + kPieceSector;
    while (resumes < b + kLargest && !hint_(resumes)) resumes += kPieceSector;
    for (std::uint64_t back = 0; back < 4 && b - back * kPieceSector > piece_start; ++back) {
      const std::uint64_t block = b - back * kPieceSector;
      for (const std::uint32_t size : kForeignBlockSizes) {
        const std::uint64_t at = block + size;
        if (at < resumes || !hint_(at) || Overlaps(at, size, block) || !Resumable(at, block)) continue;
        if (Follow(at, last_at + (block - piece_start), std::min<std::uint64_t>(size, geometry_.cluster_bytes), depth))
          return true;
        if (Ended()) return false;
      }
    }
    return false;
  }

  // Whether the file may go on at medium offset `at` after a block skipped from `block`: in a cluster
  // no other file holds and where no other file starts, unless the block lies in that cluster too.
  bool Resumable(std::uint64_t at, std::uint64_t block) const {
    const auto cluster = geometry_.ClusterOf(at);
    if (!cluster) return geometry_.cluster_bytes == 0;
    if (index_.StartsFile(*cluster) && cluster != geometry_.ClusterOf(request_.start)) return false;
    return geometry_.ClusterOf(block) == cluster || index_.Free(*cluster);
  }

  // The first sector of the last piece, before medium offset `end`, where the hint says the data
  // stops; nullopt when it does not.
  std::optional<std::uint64_t> HintedBreak(std::uint64_t end) const {
    const std::uint64_t last_at = LastPieceAt();
    const std::uint64_t piece_start = pieces_.back().offset;
    std::uint64_t from = piece_start;
    if (request_.hinted_from > last_at) from += request_.hinted_from - last_at;
    // Whole sectors of the medium only: the first may be shared with what lies before.
    from = (from + kPieceSector - 1) / kPieceSector * kPieceSector;
    if (from == piece_start) from += kPieceSector;
    for (std::uint64_t b = from; b < end; b += kPieceSector)
      if (!hint_(b)) return b;
    return std::nullopt;
  }

  bool TryCluster(std::uint64_t cluster, std::uint64_t gap, std::uint64_t from, std::uint64_t border,
                  std::uint32_t depth) {
    if (cluster == gap || !index_.Free(cluster)) return false;
    const std::uint64_t at = geometry_.Offset(cluster);
    if (Overlaps(at, geometry_.cluster_bytes, border)) return false;
    return Follow(at, from, geometry_.cluster_bytes, depth);
  }

  // The file's data broke at file offset break_at in the last piece: what carries it on. Where the
  // file's own end came before its data was all there (`ended_early`: wrong bytes that decoded
  // without a complaint up to a later piece's end marker, as a progressive file's later scans may),
  // what is missing lies before the break: only where the hint says the data stops is looked at.
  bool Extend(std::uint64_t break_at, std::uint32_t depth, bool ended_early = false) {
    if (depth >= request_.budget.max_pieces || Ended()) return false;
    const std::uint64_t last_at = LastPieceAt();
    if (break_at <= last_at) return false;
    const std::uint64_t piece_start = pieces_.back().offset;
    const std::uint64_t noticed = piece_start + (break_at - last_at);
    // A check notices foreign bytes a little after they begin, or runs on through them for a while.
    const std::optional<std::uint64_t> hinted = HintedBreak(noticed + request_.budget.skip_window);
    // The check may notice a break a little before its bytes too (it reads ahead); the hint, where
    // it speaks, says where the data stops.
    if (hinted && (!ended_early || *hinted < noticed)) {
      if (SkipForeignBlock(*hinted, depth) || Borders(*hinted, depth)) return true;
      if (Ended() || *hinted <= noticed) return false;
    }
    return !ended_early && Borders(noticed + kPieceSector, depth);
  }

  // The last piece ends at one of the cluster borders before medium offset `before`, nearest first.
  bool Borders(std::uint64_t before, std::uint32_t depth) {
    const std::uint64_t cluster_bytes = geometry_.cluster_bytes;
    if (cluster_bytes == 0 || before < geometry_.origin || Ended()) return false;
    const std::uint64_t last_at = LastPieceAt();
    const std::uint64_t piece_start = pieces_.back().offset;
    std::uint64_t border = geometry_.origin + (before - geometry_.origin) / cluster_bytes * cluster_bytes;
    const std::uint64_t first = geometry_.ClusterOf(request_.start).value_or(0);
    const std::uint64_t nearby = request_.budget.nearby;
    for (std::uint32_t tried = 0; tried < request_.budget.boundaries && border > piece_start && !Ended();
         ++tried, border -= cluster_bytes) {
      const std::uint64_t from = last_at + (border - piece_start);
      const std::uint64_t gap = (border - geometry_.origin) / cluster_bytes;
      // After the gap, nearest first.
      const auto after = std::upper_bound(candidates_.begin(), candidates_.end(), gap);
      for (auto it = after; it != candidates_.end() && *it - gap <= nearby && !Ended(); ++it) {
        if (!Examine()) return false;
        if (TryCluster(*it, gap, from, border, depth)) return true;
      }
      // Before the file's start, nearest first: a piece written before its head.
      const auto before_start = std::lower_bound(candidates_.begin(), candidates_.end(), first);
      for (auto it = before_start; it != candidates_.begin() && !Ended();) {
        --it;
        if (first - *it > nearby) break;
        if (!Examine()) return false;
        if (TryCluster(*it, gap, from, border, depth)) return true;
      }
      // Anywhere else.
      for (auto it = candidates_.begin(); it != candidates_.end() && !Ended(); ++it) {
        const std::uint64_t c = *it;
        if ((c > gap && c - gap <= nearby) || (c < first && first - c <= nearby)) continue;
        if (!Examine()) return false;
        if (TryCluster(c, gap, from, border, depth)) return true;
      }
    }
    return false;
  }

  bool Examine() {
    if (++examined_ <= kMaxExamined) return true;
    result_.budget_spent = true;
    return false;
  }

  const ClusterIndex& index_;
  const ClusterGeometry& geometry_;
  std::span<const std::uint64_t> candidates_;
  const LayoutChecker& check_;
  const ContinuationHint& hint_;
  const PieceSearchRequest& request_;
  std::vector<MediumRun> pieces_;
  PieceSearchResult result_;
  std::uint64_t examined_ = 0;
};

}  // namespace

std::uint64_t KeptLength(const ClusterGeometry& geometry, const ContinuationHint& hint,
                         const PieceSearchRequest& request) {
  const std::uint64_t first = request.start + request.hinted_from;
  const std::uint64_t end = request.start + request.first_break + request.budget.skip_window;
  for (std::uint64_t b = (first + kPieceSector - 1) / kPieceSector * kPieceSector; b < end; b += kPieceSector)
    if (!hint(b)) return b > request.start ? b - request.start : 0;
  const std::uint64_t back = std::uint64_t{request.budget.boundaries} * geometry.cluster_bytes;
  return request.first_break > back ? request.first_break - back : 0;
}

PieceSearchResult FindPieces(const ClusterIndex& index, std::span<const std::uint64_t> candidates,
                             const LayoutChecker& check, const ContinuationHint& hint,
                             const PieceSearchRequest& request) {
  return PieceWalk(index, candidates, check, hint, request).Run();
}

}  // namespace pellora
