// Rebuilding a file whose map of clusters is gone: cluster after cluster, the one that continues
// it, as a checker of its format judges. The search knows nothing of formats; the checker knows
// nothing of the medium.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stop_token>
#include <string_view>
#include <vector>

#include "model/extents.hpp"
#include "model/verdict.hpp"
#include "rebuild/cluster_index.hpp"
#include "rebuild/medium_bytes.hpp"

namespace pellora {

// What a checker says of a candidate cluster.
enum class ClusterFit : std::uint8_t {
  kFits,    // what the file predicts for this cluster is there, and enough of it to tell
  kSilent,  // too little in it can be checked to tell (the middle of one long run of data), and
            // nothing contradicts the file
  kBreaks,  // it contradicts the file
};

// Evidence, in bits, that makes a candidate fit: about one chance in sixteen million that bytes
// that are not the file's pass as much. Small clusters seldom hold that much alone; the clusters
// of one run of the medium add theirs up.
inline constexpr double kFitBits = 24.0;

struct ClusterJudgement {
  ClusterFit fit = ClusterFit::kSilent;
  double bits = 0;  // the evidence found for a silent cluster, below kFitBits
};

// One cluster of the medium, read only where the checker looks.
class CandidateCluster {
 public:
  CandidateCluster(MediumBytes& medium, std::uint64_t offset, std::uint32_t size)
      : medium_(medium), offset_(offset), size_(size) {}
  std::uint32_t Size() const { return size_; }
  std::uint64_t MediumOffset() const { return offset_; }
  // The bytes [at, at + length) of the cluster (length at most MediumBytes::kBlockBytes); empty
  // when they pass its end or cannot be read. Valid until the next call.
  std::span<const std::byte> Bytes(std::size_t at, std::size_t length) {
    if (at > size_ || length > size_ - at) return {};
    return medium_.Get(offset_ + at, length);
  }

 private:
  MediumBytes& medium_;
  std::uint64_t offset_;
  std::uint32_t size_;
};

// The bytes of the file placed so far, by their offset in the file.
class PlacedBytes {
 public:
  PlacedBytes(MediumBytes& medium, const ClusterGeometry& geometry, std::span<const std::uint64_t> clusters)
      : medium_(medium), geometry_(geometry), clusters_(clusters) {}
  // The file's bytes [offset, offset + length) (length at most MediumBytes::kBlockBytes); empty
  // when some of them are not placed yet or cannot be read. Valid until the next call.
  std::span<const std::byte> Bytes(std::uint64_t offset, std::size_t length);
  std::uint64_t PlacedLength() const { return clusters_.size() * std::uint64_t{geometry_.cluster_bytes}; }
  // The medium cluster placed as the file's cluster `file_cluster` (below PlacedLength's count).
  std::uint64_t MediumCluster(std::uint64_t file_cluster) const { return clusters_[file_cluster]; }

 private:
  MediumBytes& medium_;
  const ClusterGeometry& geometry_;
  std::span<const std::uint64_t> clusters_;
  std::vector<std::byte> joined_;
};

// A format's judgement of candidates. Prepare is called before the candidates for one cluster of
// the file are tested, with the file's clusters before it placed.
class ContinuationChecker {
 public:
  virtual ~ContinuationChecker() = default;
  virtual void Prepare(std::uint64_t file_cluster, PlacedBytes& placed) = 0;
  virtual ClusterJudgement Test(CandidateCluster& candidate) = 0;
};

// How hard the search looks for one file.
struct ContinuationBudget {
  std::uint64_t nearby = 1024;       // clusters after, then before, the last one placed, looked at first
  std::uint64_t tests = 1ull << 16;  // candidates tested away from the next cluster, per file
  // A silent candidate is followed this many clusters at most, side by side, to one that fits.
  std::uint64_t lookahead = 256;
};

// Clusters of the file whose place is known in advance (a movie box found apart from its file).
struct FixedClusters {
  std::uint64_t file_cluster = 0;
  std::uint64_t medium_cluster = 0;
  std::uint64_t count = 0;
};

struct ContinuationRequest {
  std::uint64_t first_cluster = 0;  // where the file's first byte lies
  std::uint64_t length = 0;         // the file's bytes
  std::vector<FixedClusters> fixed;
  ContinuationBudget budget;
  std::stop_token stop;
};

// How a cluster of the file was placed.
enum class Placement : std::uint8_t {
  kGiven,    // the file's first cluster, or fixed by a structure found apart
  kChecked,  // its checks passed
  kSilent,   // nothing contradicted it; nothing checked it either
  kGuessed,  // nothing fitted: the next free cluster stands in
};

// ClusterRun (model/extents.hpp): a run of consecutive clusters of the medium.

// MediumRun (rebuild/medium_bytes.hpp): a run of the medium's bytes.

struct ContinuationResult {
  std::vector<std::uint64_t> clusters;  // per cluster of the file, the medium cluster it lies in
  std::vector<Placement> how;
  // Per cluster of the file where its run of the medium breaks: the cluster before it on the
  // medium was shown not to be the file's cluster here (another file holds it or starts there, or
  // it was weighed for this place and did not hold)...
  std::vector<bool> opens_run;
  // ...and the cluster after the one before it on the medium was shown not to be either, nor,
  // where the one before is silent, the cluster right before this run its place. Where both hold,
  // the step between the runs leaves no other reading of where the file goes on.
  std::vector<bool> ends_run;
  std::uint64_t tests = 0;  // candidates tested away from the next cluster
  bool budget_spent = false;
  bool stopped = false;  // the stop token ended the search: clusters holds the part placed

  std::vector<ClusterRun> Runs() const;
  // Per cluster of the file: every byte of it is shown to belong: given, checked, or silent with a
  // checked (or given) cluster on either side and no break of the medium's order in between (a
  // step over clusters that other files hold is none, nor is a step that ends one run and opens
  // the next as ends_run and opens_run say).
  std::vector<bool> Proven(const ClusterIndex& index) const;
};

// Places every cluster of the file. For each cluster after the first: the next cluster of the
// medium when it fits (or is silent and starts no other file; the evidence of silent clusters side
// by side adds up, and the one where it reaches kFitBits counts as checked); else, away from the
// run, the first candidate that holds: the next free one past those other files hold, then the
// free clusters near the last placed (after it, then before it), then anywhere, within the budget:
// one that fits, or a silent one from which the clusters side by side lead to one that fits or
// add up evidence enough; else the next free cluster as a guess. Clusters live files hold or
// rebuilt files took are never placed, nor is one cluster placed twice.
ContinuationResult FindContinuation(const ClusterIndex& index, MediumBytes& medium, ContinuationChecker& checker,
                                    const ContinuationRequest& request);

// What a rebuild gives: the runs of the medium that make the file, in its order, with the rule
// that placed them and what the checks proved.
struct RebuiltExtents {
  static constexpr std::string_view kRule = "rebuilt from content";
  std::vector<MediumRun> runs;  // lengths add up to the file's length
  Verdict verdict;
  bool operator==(const RebuiltExtents&) const = default;
};

// The medium's bytes of the placed clusters, the last cut at the file's length.
std::vector<MediumRun> ByteRuns(const ClusterGeometry& geometry, const ContinuationResult& result,
                                std::uint64_t length);
// The file's bytes that lie in clusters not proven, as ranges of the file.
std::vector<ByteRange> UnprovenRanges(const ClusterIndex& index, const ContinuationResult& result,
                                      std::uint64_t length);

}  // namespace pellora
