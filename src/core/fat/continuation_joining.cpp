#include "fat/continuation_joining.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <set>
#include <tuple>
#include <unordered_map>

#include "fat/directory_entry.hpp"

namespace pellora {

namespace {

constexpr std::uint32_t kNone = UINT32_MAX;
// The nearest directories of one checksum whose cut name a cluster may finish: a directory takes
// its next cluster soon after the last.
constexpr std::size_t kNameCandidates = 16;
// The directories written to last that a cluster is weighed against: more than any camera or copy
// writes to at once.
constexpr std::size_t kFileCandidates = 64;
// How many of its last gaps between files tell a folder's rhythm.
constexpr std::size_t kRhythmWindow = 16;
// Checks of cut names in all: clusters that all look alike (a hostile medium) stop costing there.
constexpr std::size_t kNameCheckBudget = std::size_t{1} << 24;

// A directory as far as it is known: a chain of clusters, the files it names, and its rhythm.
struct Directory {
  const DirectoryClusterFacts* head = nullptr;
  const DirectoryClusterFacts* tail = nullptr;
  std::vector<std::uint32_t> clusters;  // after the head
  std::optional<std::uint32_t> first_file;
  std::optional<std::uint32_t> last_file;
  std::vector<std::uint32_t> gaps;  // files of other folders between two of its own, the last few
  NameKey last_name;                // of its last entry whose whole name is known
};

class FileRhythm {
 public:
  explicit FileRhythm(const std::vector<std::uint32_t>& known_files) : known_(known_files) {}

  // Files named anywhere whose first cluster lies strictly between a and b.
  std::uint32_t Between(std::uint32_t a, std::uint32_t b) const {
    if (b <= a) return 0;
    const auto from = std::upper_bound(known_.begin(), known_.end(), a);
    const auto to = std::lower_bound(from, known_.end(), b);
    return static_cast<std::uint32_t>(to - from);
  }

  void AddFiles(Directory& directory, const std::vector<std::uint32_t>& files) const {
    for (const std::uint32_t file : files) {
      if (!directory.first_file) directory.first_file = file;
      if (directory.last_file && *directory.last_file < file) AddGap(directory, Between(*directory.last_file, file));
      directory.last_file = file;
    }
  }

  static void AddGap(Directory& directory, std::uint32_t gap) {
    if (directory.gaps.size() == kRhythmWindow) directory.gaps.erase(directory.gaps.begin());
    directory.gaps.push_back(gap);
  }

  // The usual number of other files between two of the folder's own; nothing until two gaps are
  // known.
  static std::optional<std::uint32_t> Usual(const Directory& directory) {
    if (directory.gaps.size() < 2) return std::nullopt;
    std::vector<std::uint32_t> sorted = directory.gaps;
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2), sorted.end());
    return sorted[sorted.size() / 2];
  }

  // How far the gap from the directory's last file to `first_file` is from its usual one; nothing
  // when its rhythm is not known or its last file does not come first.
  std::optional<std::uint32_t> Misfit(const Directory& directory, std::uint32_t first_file) const {
    const std::optional<std::uint32_t> usual = Usual(directory);
    if (!usual || !directory.last_file || *directory.last_file >= first_file) return std::nullopt;
    const std::uint32_t gap = Between(*directory.last_file, first_file);
    return gap > *usual ? gap - *usual : *usual - gap;
  }

 private:
  const std::vector<std::uint32_t>& known_;
};

// The directories whose last known cluster is full, so that another may follow it, found by what a
// following cluster is weighed on.
class OpenDirectories {
 public:
  explicit OpenDirectories(std::vector<Directory>& directories) : directories_(directories) {}

  void Open(std::uint32_t id) { Index(id, true); }
  void Close(std::uint32_t id) { Index(id, false); }

  // Open directories whose cut name may go on in `after`, nearest first.
  template <typename Visit>
  void WithCutName(std::uint8_t checksum, std::uint32_t before_cluster, Visit visit) const {
    const auto& bucket = by_checksum_[checksum];
    auto at = bucket.lower_bound({before_cluster, 0});
    for (std::size_t n = 0; n < kNameCandidates && at != bucket.begin(); ++n) visit((--at)->second);
  }
  const std::vector<std::uint8_t>& Checksums() const { return checksums_; }

  // Open directories without a cut name whose last file comes before `bound`, latest first.
  template <typename Visit>
  void WithLastFileBefore(std::uint32_t bound, Visit visit) const {
    std::size_t n = 0;
    for (auto at = by_last_file_.lower_bound({bound, 0}); at != by_last_file_.begin() && n < kFileCandidates; ++n)
      visit((--at)->second);
  }

  // Open directories without a cut name whose last whole name is `name`.
  template <typename Visit>
  void WithLastName(const NameKey& name, Visit visit) const {
    std::size_t n = 0;
    for (auto at = by_last_name_.lower_bound({name.prefix, name.number, 0});
         at != by_last_name_.end() && std::get<0>(*at) == name.prefix && std::get<1>(*at) == name.number &&
         n < kFileCandidates;
         ++at, ++n)
      visit(std::get<2>(*at));
  }

  // The open directory without a cut name whose last cluster is this one.
  std::uint32_t EndingAt(std::uint32_t cluster) const {
    const auto found = by_tail_cluster_.find(cluster);
    return found == by_tail_cluster_.end() ? kNone : found->second;
  }

 private:
  void Index(std::uint32_t id, bool add) {
    const Directory& d = directories_[id];
    if (!d.tail->full) return;
    const std::uint32_t cluster = d.tail->cluster;
    if (d.tail->tail.parts > 0) {
      auto& bucket = by_checksum_[d.tail->tail.checksum];
      if (add) {
        if (bucket.empty()) checksums_.push_back(d.tail->tail.checksum);
        bucket.emplace(cluster, id);
      } else {
        bucket.erase({cluster, id});
      }
      return;
    }
    if (add) {
      if (d.last_file) by_last_file_.emplace(*d.last_file, id);
      if (d.last_name.known) by_last_name_.emplace(d.last_name.prefix, d.last_name.number, id);
      by_tail_cluster_.emplace(cluster, id);
    } else {
      if (d.last_file) by_last_file_.erase({*d.last_file, id});
      if (d.last_name.known) by_last_name_.erase({d.last_name.prefix, d.last_name.number, id});
      by_tail_cluster_.erase(cluster);
    }
  }

  std::vector<Directory>& directories_;
  std::array<std::set<std::pair<std::uint32_t, std::uint32_t>>, 256> by_checksum_;  // (last cluster, id)
  std::vector<std::uint8_t> checksums_;                                             // buckets ever used
  std::set<std::pair<std::uint32_t, std::uint32_t>> by_last_file_;                  // (last file, id)
  std::set<std::tuple<std::uint64_t, std::uint32_t, std::uint32_t>> by_last_name_;  // (prefix, number, id)
  std::unordered_map<std::uint32_t, std::uint32_t> by_tail_cluster_;                // last cluster -> id
};

// Among directories that fit equally by the evidence that chose them, the one whose names and
// files go on best: first one whose numbered names go on with this cluster's, then the one whose
// rhythm of files fits best, then the first met (the nearest or latest).
class Ranking {
 public:
  Ranking(const FileRhythm& rhythm, const DirectoryClusterFacts& cluster, const Directory& own, std::uint32_t step)
      : rhythm_(rhythm), cluster_(cluster), own_(own), step_(step) {}

  void Weigh(std::uint32_t id, const Directory& d) {
    const bool names_go_on = d.last_name.known && cluster_.first_name.known &&
                             d.last_name.prefix == cluster_.first_name.prefix &&
                             d.last_name.number + step_ == cluster_.first_name.number;
    const std::optional<std::uint32_t> misfit =
        own_.first_file ? rhythm_.Misfit(d, *own_.first_file) : std::optional<std::uint32_t>();
    const std::pair<int, std::uint32_t> rank{names_go_on ? 0 : 1, misfit.value_or(kNone)};
    if (chosen_ == kNone || rank < rank_) {
      chosen_ = id;
      rank_ = rank;
    }
  }
  std::uint32_t Chosen() const { return chosen_; }

 private:
  const FileRhythm& rhythm_;
  const DirectoryClusterFacts& cluster_;
  const Directory& own_;
  std::uint32_t step_;  // names from the directory's last whole one to this cluster's first
  std::uint32_t chosen_ = kNone;
  std::pair<int, std::uint32_t> rank_{};
};

// The directory a continuation cluster follows, or kNone.
class Weighing {
 public:
  Weighing(const std::vector<Directory>& directories, const OpenDirectories& open, const FileRhythm& rhythm)
      : directories_(directories), open_(open), rhythm_(rhythm) {}

  std::uint32_t Choose(const DirectoryClusterFacts& cluster, const Directory& own) {
    // 1. A name cut at the end of a directory goes on here. A cluster that begins with the rest of
    // a name can follow nothing else; one that begins with an 8.3 entry may finish a name whose
    // parts all stand in the directory before. The cut name lies between the two whole ones.
    Ranking cut(rhythm_, cluster, own, 2);
    const auto weigh_cut = [&](std::uint32_t id) {
      if (budget_ == 0) return;
      --budget_;
      if (NameContinues(*directories_[id].tail, cluster)) cut.Weigh(id, directories_[id]);
    };
    if (cluster.head.parts > 0) {
      open_.WithCutName(cluster.head.checksum, cluster.cluster, weigh_cut);
      if (cut.Chosen() != kNone || !cluster.head_may_begin_name) return cut.Chosen();
    } else if (cluster.starts_with_short) {
      if (!cluster.first_short_deleted) {
        open_.WithCutName(ShortNameChecksum(cluster.first_short), cluster.cluster, weigh_cut);
      } else {
        // A deleted 8.3 entry has lost the byte its checksum starts from: every checksum may fit.
        for (const std::uint8_t sum : open_.Checksums()) open_.WithCutName(sum, cluster.cluster, weigh_cut);
      }
      if (cut.Chosen() != kNone) return cut.Chosen();
    }

    // 2. The directory whose last name is numbered right before this cluster's first.
    if (cluster.first_name.known && cluster.first_name.number > 0) {
      Ranking named(rhythm_, cluster, own, 1);
      NameKey before = cluster.first_name;
      --before.number;
      open_.WithLastName(before, [&](std::uint32_t id) {
        if (directories_[id].tail->cluster < cluster.cluster) named.Weigh(id, directories_[id]);
      });
      if (named.Chosen() != kNone) return named.Chosen();
    }

    // 3. The folder whose last file came before this cluster's first one, with as many files of
    // other folders between the two as usually come between two of its own.
    if (own.first_file) {
      std::uint32_t best = kNone;
      std::uint32_t best_misfit = kNone;
      open_.WithLastFileBefore(std::min(*own.first_file, cluster.cluster), [&](std::uint32_t id) {
        const Directory& d = directories_[id];
        if (d.tail->cluster >= cluster.cluster) return;
        const std::optional<std::uint32_t> misfit = rhythm_.Misfit(d, *own.first_file);
        if (!misfit || *misfit > *FileRhythm::Usual(d) / 4 + 1 || *misfit >= best_misfit) return;
        best = id;
        best_misfit = *misfit;
      });
      if (best != kNone) return best;
    }

    // 4. The directory whose last cluster lies right before this one.
    return cluster.cluster > 0 ? open_.EndingAt(cluster.cluster - 1) : kNone;
  }

 private:
  const std::vector<Directory>& directories_;
  const OpenDirectories& open_;
  const FileRhythm& rhythm_;
  std::size_t budget_ = kNameCheckBudget;
};

}  // namespace

ContinuationJoin JoinContinuations(const std::vector<DirectoryClusterFacts>& folders,
                                   const std::vector<DirectoryClusterFacts>& continuations,
                                   const std::vector<std::uint32_t>& known_files) {
  ContinuationJoin join;
  const std::size_t total = folders.size() + continuations.size();
  if (total >= kNone) return join;
  const FileRhythm rhythm(known_files);
  // One directory per cluster to begin with; a cluster that follows another's directory joins it.
  std::vector<Directory> directories(total);
  OpenDirectories open(directories);
  const auto start = [&](std::uint32_t id, const DirectoryClusterFacts& facts) {
    Directory& d = directories[id];
    d.head = d.tail = &facts;
    d.last_name = facts.last_name;
    rhythm.AddFiles(d, facts.files);
  };
  for (std::uint32_t id = 0; id < folders.size(); ++id) {
    start(id, folders[id]);
    open.Open(id);
  }
  // In disk order, as a directory takes them: a folder's later clusters see its earlier ones.
  std::vector<std::uint32_t> order(continuations.size());
  for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    return continuations[a].cluster < continuations[b].cluster;
  });
  Weighing weighing(directories, open, rhythm);
  std::vector<std::uint32_t> lost;
  for (const std::uint32_t index : order) {
    const DirectoryClusterFacts& facts = continuations[index];
    const auto id = static_cast<std::uint32_t>(folders.size() + index);
    start(id, facts);
    const std::uint32_t chosen = weighing.Choose(facts, directories[id]);
    if (chosen == kNone) {
      lost.push_back(id);
      open.Open(id);
      continue;
    }
    Directory& d = directories[chosen];
    open.Close(chosen);
    if (d.last_file && directories[id].first_file && *d.last_file < *directories[id].first_file)
      FileRhythm::AddGap(d, rhythm.Between(*d.last_file, *directories[id].first_file));
    for (const std::uint32_t gap : directories[id].gaps) FileRhythm::AddGap(d, gap);
    if (!d.first_file) d.first_file = directories[id].first_file;
    if (directories[id].last_file) d.last_file = directories[id].last_file;
    if (facts.last_name.known) d.last_name = facts.last_name;
    d.tail = &facts;
    d.clusters.push_back(facts.cluster);
    open.Open(chosen);
  }
  for (std::uint32_t id = 0; id < folders.size(); ++id)
    if (!directories[id].clusters.empty()) join.continued.emplace_back(folders[id].cluster, directories[id].clusters);
  for (const std::uint32_t id : lost) {
    std::vector<std::uint32_t> clusters{directories[id].head->cluster};
    clusters.insert(clusters.end(), directories[id].clusters.begin(), directories[id].clusters.end());
    join.lost.push_back(std::move(clusters));
  }
  std::sort(join.lost.begin(), join.lost.end());
  return join;
}

}  // namespace pellora
