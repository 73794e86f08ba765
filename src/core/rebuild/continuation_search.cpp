#include "rebuild/continuation_search.hpp"

#include <algorithm>
#include <optional>
#include <unordered_set>

namespace pellora {

std::span<const std::byte> PlacedBytes::Bytes(std::uint64_t offset, std::size_t length) {
  const std::uint64_t cluster_bytes = geometry_.cluster_bytes;
  if (length == 0 || cluster_bytes == 0 || offset > PlacedLength() || length > PlacedLength() - offset) return {};
  const std::uint64_t first = offset / cluster_bytes;
  const std::uint64_t last = (offset + length - 1) / cluster_bytes;
  if (first == last) return medium_.Get(geometry_.Offset(clusters_[first]) + offset % cluster_bytes, length);
  // Across clusters: gathered piece by piece (they need not lie side by side on the medium).
  joined_.clear();
  for (std::uint64_t at = offset; at < offset + length;) {
    const std::uint64_t cluster = at / cluster_bytes;
    const std::uint64_t within = at % cluster_bytes;
    const std::size_t piece =
        static_cast<std::size_t>(std::min<std::uint64_t>(cluster_bytes - within, offset + length - at));
    const std::span<const std::byte> bytes = medium_.Get(geometry_.Offset(clusters_[cluster]) + within, piece);
    if (bytes.size() != piece) return {};
    joined_.insert(joined_.end(), bytes.begin(), bytes.end());
    at += piece;
  }
  return joined_;
}

std::vector<ClusterRun> ContinuationResult::Runs() const {
  std::vector<ClusterRun> runs;
  for (const std::uint64_t cluster : clusters) {
    if (!runs.empty() && runs.back().first + runs.back().count == cluster) {
      ++runs.back().count;
    } else {
      runs.push_back({cluster, 1});
    }
  }
  return runs;
}

std::vector<bool> ContinuationResult::Proven(const ClusterIndex& index) const {
  const std::size_t n = clusters.size();
  // One run of the medium: the next cluster, or one past clusters that other files hold.
  const auto unbroken = [&](std::uint64_t from, std::uint64_t to) {
    if (to <= from || to - from > 1024) return false;
    for (std::uint64_t c = from + 1; c < to; ++c)
      if (!index.Live(c) && !index.Taken(c) && !index.Occupied(c)) return false;
    return true;
  };
  std::vector<bool> proven(n, false);
  const auto sure = [&](std::size_t i) { return how[i] == Placement::kGiven || how[i] == Placement::kChecked; };
  for (std::size_t i = 0; i < n; ++i) proven[i] = sure(i);
  // A silent stretch counts where sure clusters close it on both sides on one unbroken run.
  constexpr std::size_t kNone = SIZE_MAX;
  std::size_t last_sure = kNone;
  for (std::size_t i = 0; i < n; ++i) {
    const bool closed_step = i > 0 && i < opens_run.size() && opens_run[i] && ends_run[i - 1];
    if (i > 0 && !closed_step && !unbroken(clusters[i - 1], clusters[i])) last_sure = kNone;
    if (how[i] == Placement::kGuessed) {
      last_sure = kNone;
    } else if (sure(i)) {
      if (last_sure != kNone)
        for (std::size_t j = last_sure + 1; j < i; ++j) proven[j] = true;
      last_sure = i;
    }
  }
  return proven;
}

namespace {

class Walk {
 public:
  Walk(const ClusterIndex& index, MediumBytes& medium, ContinuationChecker& checker, const ContinuationRequest& request)
      : index_(index), geometry_(index.Geometry()), medium_(medium), checker_(checker), request_(request) {}

  ContinuationResult Run();

 private:
  bool Usable(std::uint64_t cluster) const {
    return cluster < geometry_.count && index_.Free(cluster) && !used_.contains(cluster);
  }
  ClusterJudgement Test(std::uint64_t cluster) {
    CandidateCluster candidate(medium_, geometry_.Offset(cluster), geometry_.cluster_bytes);
    return checker_.Test(candidate);
  }
  void Prepare(std::uint64_t file_cluster) {
    if (prepared_ == file_cluster) return;
    PlacedBytes placed(medium_, geometry_, std::span<const std::uint64_t>(result_.clusters.data(), file_cluster));
    checker_.Prepare(file_cluster, placed);
    prepared_ = file_cluster;
  }
  void Place(std::uint64_t file_cluster, std::uint64_t cluster, Placement how, double bits = 0) {
    // What the checker was told of the clusters after this one no longer holds.
    if (prepared_ != kNothing && prepared_ > file_cluster) prepared_ = kNothing;
    result_.clusters[file_cluster] = cluster;
    result_.how[file_cluster] = how;
    result_.opens_run[file_cluster] = false;
    result_.ends_run[file_cluster] = false;
    used_.insert(cluster);
    bits_[file_cluster] = bits;
  }
  void MarkStep(std::uint64_t file_cluster);
  // The cluster before `cluster` on the medium is not the file's cluster `file_cluster`: another
  // file holds it or starts there, or it was weighed here and did not hold.
  bool Closed(std::uint64_t cluster) const {
    return cluster == 0 || !Usable(cluster - 1) || index_.Occupied(cluster - 1) || failed_.contains(cluster - 1);
  }
  void Unplace(std::uint64_t from, std::uint64_t to) {
    for (std::uint64_t i = from; i < to; ++i) used_.erase(result_.clusters[i]);
    if (prepared_ != kNothing && prepared_ > from) prepared_ = kNothing;
  }
  // The first usable cluster from `from` on, passing over at most `limit` clusters others hold or
  // where other files start.
  std::optional<std::uint64_t> NextFree(std::uint64_t from, std::uint64_t limit) const {
    for (std::uint64_t c = from; c < geometry_.count && c - from <= limit; ++c)
      if (Usable(c) && !index_.Occupied(c)) return c;
    return std::nullopt;
  }
  bool Spend() {
    if (result_.tests >= request_.budget.tests) {
      result_.budget_spent = true;
      return false;
    }
    ++result_.tests;
    return true;
  }
  std::optional<std::uint64_t> Attempt(std::uint64_t file_cluster, std::uint64_t cluster);
  std::optional<std::uint64_t> RunFrom(std::uint64_t file_cluster, std::uint64_t cluster, double bits);
  std::optional<std::uint64_t> Search(std::uint64_t file_cluster, std::uint64_t after);
  std::uint64_t BackUp(std::uint64_t file_cluster);
  std::optional<double> StretchBits(std::uint64_t from, std::uint64_t to, std::uint64_t found);

  static constexpr std::uint64_t kNothing = UINT64_MAX;
  const ClusterIndex& index_;
  const ClusterGeometry& geometry_;
  MediumBytes& medium_;
  ContinuationChecker& checker_;
  const ContinuationRequest& request_;
  ContinuationResult result_;
  std::unordered_set<std::uint64_t> used_;
  // Candidates weighed for the file cluster being searched that did not hold.
  std::unordered_set<std::uint64_t> failed_;
  std::vector<double> bits_;  // per file cluster placed silent: the evidence it held
  std::vector<std::optional<std::uint64_t>> fixed_;
  // Evidence the silent clusters placed side by side since the last sure one hold together.
  double run_bits_ = 0;
  std::uint64_t prepared_ = kNothing;
};

// A silent candidate holds when the clusters after it, side by side, lead to one that fits, or add
// up evidence enough, without a contradiction on the way. They are placed; the last is returned.
std::optional<std::uint64_t> Walk::RunFrom(std::uint64_t file_cluster, std::uint64_t cluster, double bits) {
  const std::uint64_t n = result_.clusters.size();
  Place(file_cluster, cluster, Placement::kSilent, bits);
  // Only what this run placed is taken back: the file clusters after it hold nothing placed yet
  // (or what a run tried before left), and their values may name clusters the file holds.
  std::uint64_t placed_end = file_cluster + 1;
  for (std::uint64_t m = 1; m <= request_.budget.lookahead; ++m) {
    const std::uint64_t i = file_cluster + m;
    if (i >= n) break;
    const std::uint64_t next = cluster + m;
    if (fixed_[i]) {
      // A structure found apart holds the place: the run must lead straight into it.
      if (*fixed_[i] != next) break;
      return i - 1;
    }
    if (!Usable(next) || !Spend()) break;
    Prepare(i);
    const ClusterJudgement judgement = Test(next);
    if (judgement.fit == ClusterFit::kBreaks) break;
    bits += judgement.bits;
    const bool holds = judgement.fit == ClusterFit::kFits || bits >= kFitBits;
    Place(i, next, holds ? Placement::kChecked : Placement::kSilent, judgement.bits);
    placed_end = i + 1;
    if (holds) return i;
  }
  Unplace(file_cluster, placed_end);
  return std::nullopt;
}

// Cluster `cluster` as the file's cluster `file_cluster`: placed when it fits, or when it is
// silent and the run from it leads to a cluster that fits. Returns the last file cluster placed.
std::optional<std::uint64_t> Walk::Attempt(std::uint64_t file_cluster, std::uint64_t cluster) {
  if (!Usable(cluster) || !Spend()) return std::nullopt;
  Prepare(file_cluster);
  const ClusterJudgement judgement = Test(cluster);
  std::optional<std::uint64_t> last;
  if (judgement.fit == ClusterFit::kFits) {
    Place(file_cluster, cluster, Placement::kChecked);
    last = file_cluster;
  } else if (judgement.fit == ClusterFit::kSilent) {
    last = RunFrom(file_cluster, cluster, judgement.bits);
  }
  if (!last) failed_.insert(cluster);
  return last;
}

// The file's run of the medium breaks before `file_cluster`: what the clusters on either side of
// the step showed (see ContinuationResult::opens_run and ends_run).
void Walk::MarkStep(std::uint64_t file_cluster) {
  const std::uint64_t at = result_.clusters[file_cluster];
  const std::uint64_t before = result_.clusters[file_cluster - 1];
  if (at == before + 1) return;
  result_.opens_run[file_cluster] = Closed(at);
  const std::uint64_t after = before + 1;
  bool ends = failed_.contains(after) || !Usable(after) || index_.Occupied(after);
  if (ends && result_.how[file_cluster - 1] == Placement::kSilent && at > 0 && Usable(at - 1) &&
      !index_.Occupied(at - 1)) {
    // The silent cluster before could as well lie right before this run: only a contradiction
    // there rules that out.
    Prepare(file_cluster - 1);
    ends = Test(at - 1).fit == ClusterFit::kBreaks;
  }
  result_.ends_run[file_cluster - 1] = ends;
}

// The first candidate that holds: after `after` and near it, then before it, then anywhere.
std::optional<std::uint64_t> Walk::Search(std::uint64_t file_cluster, std::uint64_t after) {
  const std::uint64_t count = geometry_.count;
  const std::uint64_t nearby = request_.budget.nearby;
  const std::uint64_t forward_end = after + 1 + std::min(nearby, count - std::min(count, after + 1));
  const std::uint64_t backward_end = after > nearby ? after - nearby : 0;
  for (std::uint64_t c = after + 1; c < forward_end && !result_.budget_spent; ++c)
    if (const auto last = Attempt(file_cluster, c)) return last;
  for (std::uint64_t c = after; c-- > backward_end && !result_.budget_spent;)
    if (const auto last = Attempt(file_cluster, c)) return last;
  for (std::uint64_t c = 0; c < count && !result_.budget_spent; ++c) {
    if (c >= backward_end && c < forward_end) continue;
    if (request_.stop.stop_requested()) return std::nullopt;
    if (const auto last = Attempt(file_cluster, c)) return last;
  }
  return std::nullopt;
}

// The evidence the file's clusters [from, to) hold when they lie right before `found` (the file's
// cluster `to`), which must still not break after them; nothing when one of them is not free there
// or breaks. The clusters are left placed there.
std::optional<double> Walk::StretchBits(std::uint64_t from, std::uint64_t to, std::uint64_t found) {
  if (found < to - from) return std::nullopt;
  Unplace(from, to);
  for (std::uint64_t i = from; i < to; ++i)
    if (!Usable(found - (to - i))) return std::nullopt;
  double bits = 0;
  for (std::uint64_t i = from; i < to; ++i) {
    const std::uint64_t cluster = found - (to - i);
    if (!Spend()) return std::nullopt;
    Prepare(i);
    const ClusterJudgement judgement = Test(cluster);
    if (judgement.fit == ClusterFit::kBreaks) return std::nullopt;
    Place(i, cluster, Placement::kSilent, judgement.bits);
    bits += judgement.fit == ClusterFit::kFits ? kFitBits : judgement.bits;
  }
  Prepare(to);
  if (!Spend() || Test(found).fit == ClusterFit::kBreaks) return std::nullopt;
  return bits;
}

// The silent stretch placed side by side before the file's cluster `file_cluster` (just found away
// from it) is where the file's run may have ended unnoticed: a cluster there that holds nothing to
// check passes for the file's as well as the one it is. The step is tried at each cluster of the
// stretch, nearest first, with the clusters after it moved right before the run found; the place
// where they hold the more evidence stays. Backing up stops at kMaxBackUp clusters or when the
// test budget is spent. Returns the file cluster where the run now steps.
std::uint64_t Walk::BackUp(std::uint64_t file_cluster) {
  constexpr std::uint64_t kMaxBackUp = 64;
  const std::uint64_t found = result_.clusters[file_cluster];
  std::uint64_t begin = file_cluster;
  while (begin > 1 && file_cluster - begin < kMaxBackUp && result_.how[begin - 1] == Placement::kSilent &&
         result_.clusters[begin - 1] == result_.clusters[begin - 2] + 1)
    --begin;
  if (begin == file_cluster) return file_cluster;
  const std::vector<std::uint64_t> old_clusters(result_.clusters.begin() + static_cast<std::ptrdiff_t>(begin),
                                                result_.clusters.begin() + static_cast<std::ptrdiff_t>(file_cluster));
  const std::vector<double> old_bits(bits_.begin() + static_cast<std::ptrdiff_t>(begin),
                                     bits_.begin() + static_cast<std::ptrdiff_t>(file_cluster));
  const auto put_back = [&] {
    Unplace(begin, file_cluster);
    for (std::uint64_t i = begin; i < file_cluster; ++i)
      Place(i, old_clusters[i - begin], Placement::kSilent, old_bits[i - begin]);
  };
  std::optional<std::uint64_t> best;
  double best_gain = 0;
  double old = 0;
  for (std::uint64_t step = file_cluster; step-- > begin;) {
    old += old_bits[step - begin];
    const std::optional<double> bits = StretchBits(step, file_cluster, found);
    put_back();
    // A cluster that breaks before the run found, or none free there: backing further cannot help.
    if (!bits) break;
    if (*bits - old > best_gain) {
      best_gain = *bits - old;
      best = step;
    }
  }
  if (!best || !StretchBits(*best, file_cluster, found)) {
    put_back();
    return file_cluster;
  }
  return *best;
}

ContinuationResult Walk::Run() {
  const std::uint64_t cluster_bytes = geometry_.cluster_bytes;
  if (cluster_bytes == 0 || request_.length == 0 || request_.first_cluster >= geometry_.count) return result_;
  const std::uint64_t n = (request_.length + cluster_bytes - 1) / cluster_bytes;
  // A file cannot hold more clusters than the range.
  if (n > geometry_.count) return result_;
  result_.clusters.assign(n, 0);
  result_.how.assign(n, Placement::kGuessed);
  bits_.assign(n, 0);
  result_.opens_run.assign(n, false);
  result_.ends_run.assign(n, false);
  fixed_.assign(n, std::nullopt);
  // The first cluster is the file's before any fixed one can claim it.
  Place(0, request_.first_cluster, Placement::kGiven);
  for (const FixedClusters& fixed : request_.fixed) {
    for (std::uint64_t i = 0; i < fixed.count; ++i) {
      const std::uint64_t file_cluster = fixed.file_cluster + i;
      const std::uint64_t cluster = fixed.medium_cluster + i;
      if (file_cluster == 0 || file_cluster >= n || fixed_[file_cluster] || !Usable(cluster)) continue;
      fixed_[file_cluster] = cluster;
      used_.insert(cluster);
    }
  }

  for (std::uint64_t k = 1; k < n; ++k) {
    if (request_.stop.stop_requested()) {
      result_.stopped = true;
      result_.clusters.resize(k);
      result_.how.resize(k);
      result_.opens_run.resize(k);
      result_.ends_run.resize(k);
      return result_;
    }
    if (fixed_[k]) {
      Prepare(k);
      const ClusterFit fit = Test(*fixed_[k]).fit;
      Place(k, *fixed_[k], fit == ClusterFit::kBreaks ? Placement::kGuessed : Placement::kGiven);
      run_bits_ = 0;
      continue;
    }
    const std::uint64_t previous = result_.clusters[k - 1];
    const std::uint64_t next = previous + 1;
    // The next cluster of the medium; past clusters others hold (or a file's start), the next free
    // one, as a file system hands them out.
    failed_.clear();
    // Whether to look past the next cluster: it is not usable, or it is silent where the run broke.
    bool look_further = true;
    if (Usable(next)) {
      Prepare(k);
      const ClusterJudgement judgement = Test(next);
      failed_.insert(next);
      const bool silent = judgement.fit == ClusterFit::kSilent && !index_.Occupied(next);
      if (judgement.fit == ClusterFit::kFits || (silent && run_bits_ + judgement.bits >= kFitBits)) {
        Place(k, next, Placement::kChecked);
        run_bits_ = 0;
        continue;
      }
      if (silent) {
        Place(k, next, Placement::kSilent, judgement.bits);
        run_bits_ += judgement.bits;
        continue;
      }
      look_further = judgement.fit == ClusterFit::kSilent;
    }
    const std::optional<std::uint64_t> candidate =
        look_further ? NextFree(next + 1, request_.budget.nearby) : std::nullopt;
    run_bits_ = 0;
    // Away from the run, a silent candidate must lead to evidence like any other.
    if (candidate) {
      if (const auto last = Attempt(k, *candidate)) {
        MarkStep(k);
        k = *last;
        continue;
      }
    }
    if (const auto last = Search(k, previous)) {
      MarkStep(BackUp(k));
      k = *last;
      continue;
    }
    // Nothing holds: the next free cluster stands in, so that what follows may be found again.
    std::optional<std::uint64_t> guess = NextFree(next, geometry_.count);
    if (!guess) guess = NextFree(0, geometry_.count);
    if (!guess) {
      result_.clusters.resize(k);
      result_.how.resize(k);
      result_.opens_run.resize(k);
      result_.ends_run.resize(k);
      return result_;
    }
    Place(k, *guess, Placement::kGuessed);
  }
  return result_;
}

}  // namespace

ContinuationResult FindContinuation(const ClusterIndex& index, MediumBytes& medium, ContinuationChecker& checker,
                                    const ContinuationRequest& request) {
  return Walk(index, medium, checker, request).Run();
}

std::vector<MediumRun> ByteRuns(const ClusterGeometry& geometry, const ContinuationResult& result,
                                std::uint64_t length) {
  std::vector<MediumRun> runs;
  std::uint64_t left = length;
  for (const ClusterRun& run : result.Runs()) {
    if (left == 0) break;
    const std::uint64_t bytes = std::min<std::uint64_t>(left, run.count * geometry.cluster_bytes);
    runs.push_back({geometry.Offset(run.first), bytes});
    left -= bytes;
  }
  return runs;
}

std::vector<ByteRange> UnprovenRanges(const ClusterIndex& index, const ContinuationResult& result,
                                      std::uint64_t length) {
  std::vector<ByteRange> ranges;
  const ClusterGeometry& geometry = index.Geometry();
  const std::vector<bool> proven = result.Proven(index);
  const std::uint64_t cluster_bytes = geometry.cluster_bytes;
  const auto add = [&](std::uint64_t begin, std::uint64_t end) {
    end = std::min(end, length);
    if (begin >= end) return;
    if (!ranges.empty() && ranges.back().end == begin) {
      ranges.back().end = end;
    } else {
      ranges.push_back({begin, end});
    }
  };
  for (std::size_t i = 0; i < proven.size(); ++i)
    if (!proven[i]) add(i * cluster_bytes, (i + 1) * cluster_bytes);
  // What the search never placed (it was stopped, or the range ran out of free clusters).
  add(proven.size() * cluster_bytes, length);
  return ranges;
}

}  // namespace pellora
