/*
 * Keeps the status of every byte of a drive as an ordered map from block starts to statuses; each
 * block ends where the next begins, or at the extent. Set cuts the range's edges into blocks with
 * SplitAt, drops the starts inside, then joins equal neighbours with MergeAround, so no two
 * adjacent blocks share a status. Queries walk the same map and take each block's end from EndOf.
 * MapBar folds the blocks into display cells.
 */
#include "imaging/rescue_map.hpp"

#include <algorithm>
#include <array>

namespace pellora {

namespace {

// MapBar's weight arrays are indexed by position in this list, and on a tie the status listed
// first wins.
constexpr std::array kStatuses = {BlockStatus::kNonTried, BlockStatus::kNonTrimmed, BlockStatus::kNonScraped,
                                  BlockStatus::kBadSector, BlockStatus::kFinished};

}  // namespace

std::optional<BlockStatus> BlockStatusOf(char c) {
  for (const BlockStatus status : kStatuses)
    if (static_cast<char>(status) == c) return status;
  return std::nullopt;
}

std::optional<MapPhase> MapPhaseOf(char c) {
  for (const MapPhase phase : {MapPhase::kCopying, MapPhase::kTrimming, MapPhase::kScraping, MapPhase::kRetrying,
                               MapPhase::kFilling, MapPhase::kGenerating, MapPhase::kFinished})
    if (static_cast<char>(phase) == c) return phase;
  return std::nullopt;
}

std::string_view MapPhaseName(MapPhase phase) {
  switch (phase) {
    case MapPhase::kCopying:
      return "Copying";
    case MapPhase::kTrimming:
      return "Trimming";
    case MapPhase::kScraping:
      return "Scraping";
    case MapPhase::kRetrying:
      return "Retrying";
    case MapPhase::kFinished:
      return "Finished";
    // Filling and generating have no name of their own and fall through to "Working".
    case MapPhase::kFilling:
    case MapPhase::kGenerating:
      break;
  }
  return "Working";
}

RescueMap::RescueMap(std::uint64_t extent) : extent_(extent) {
  // An extent of 0 leaves the map with no blocks. Otherwise a block always starts at 0, which
  // SplitAt relies on.
  if (extent > 0) starts_.emplace(0, BlockStatus::kNonTried);
}

void RescueMap::Extend(std::uint64_t extent) {
  if (extent <= extent_) return;
  const std::uint64_t old = extent_;
  extent_ = extent;
  // old is not yet a key, since every start lies below the old extent. The merge folds the new
  // bytes into a non-tried block that ends there.
  starts_.emplace(old, BlockStatus::kNonTried);
  MergeAround(old);
}

std::uint64_t RescueMap::EndOf(std::map<std::uint64_t, BlockStatus>::const_iterator it) const {
  const auto next = std::next(it);
  return next == starts_.end() ? extent_ : next->first;
}

void RescueMap::SplitAt(std::uint64_t pos) {
  // A position at or past the extent, or one that already starts a block, needs no cut.
  if (pos >= extent_ || starts_.contains(pos)) return;
  auto it = starts_.upper_bound(pos);
  --it;  // the block that holds pos; the first block starts at 0, so there is one
  starts_.emplace_hint(std::next(it), pos, it->second);
}

void RescueMap::MergeAround(std::uint64_t pos) {
  const auto it = starts_.find(pos);
  if (it == starts_.end()) return;
  if (const auto next = std::next(it); next != starts_.end() && next->second == it->second) starts_.erase(next);
  if (it != starts_.begin() && std::prev(it)->second == it->second) starts_.erase(it);
}

void RescueMap::Set(std::uint64_t pos, std::uint64_t size, BlockStatus status) {
  if (pos >= extent_ || size == 0) return;
  // Comparing size with extent_ - pos means pos + size is never formed when it would wrap. With
  // extent 100, Set(90, 50) covers [90, 100).
  const std::uint64_t end = size > extent_ - pos ? extent_ : pos + size;
  SplitAt(pos);
  SplitAt(end);
  // Removes every start strictly inside (pos, end), leaving [pos, end) as one block before its
  // status is set.
  starts_.erase(std::next(starts_.find(pos)), starts_.lower_bound(end));
  starts_[pos] = status;
  MergeAround(end);
  MergeAround(pos);
}

BlockStatus RescueMap::StatusAt(std::uint64_t pos) const {
  auto it = starts_.upper_bound(pos);
  if (it == starts_.begin()) return BlockStatus::kNonTried;
  return std::prev(it)->second;
}

std::vector<MapBlock> RescueMap::Blocks() const {
  std::vector<MapBlock> blocks;
  blocks.reserve(starts_.size());
  for (auto it = starts_.begin(); it != starts_.end(); ++it)
    blocks.push_back({it->first, EndOf(it) - it->first, it->second});
  return blocks;
}

std::optional<MapBlock> RescueMap::NextBlock(BlockStatus status, std::uint64_t from) const {
  // Stepping back from upper_bound finds the block that holds from. With '?' on [0, 100) and '+'
  // on [100, 300), NextBlock('+', 150) gives pos 150, size 150.
  auto it = starts_.upper_bound(from);
  if (it != starts_.begin()) --it;
  for (; it != starts_.end(); ++it) {
    const std::uint64_t end = EndOf(it);
    if (it->second != status || end <= from) continue;
    const std::uint64_t pos = std::max(it->first, from);
    return MapBlock{pos, end - pos, status};
  }
  return std::nullopt;
}

std::optional<MapBlock> RescueMap::PreviousBlock(BlockStatus status, std::uint64_t before) const {
  // lower_bound finds the first block starting at or after before, so stepping back visits only
  // blocks that start earlier. On the same map, PreviousBlock('+', 200) gives pos 100, size 100.
  auto it = starts_.lower_bound(before);
  while (it != starts_.begin()) {
    --it;
    if (it->second != status) continue;
    const std::uint64_t end = std::min(EndOf(it), before);
    return MapBlock{it->first, end - it->first, status};
  }
  return std::nullopt;
}

std::uint64_t RescueMap::Bytes(BlockStatus status) const {
  std::uint64_t total = 0;
  for (auto it = starts_.begin(); it != starts_.end(); ++it)
    if (it->second == status) total += EndOf(it) - it->first;
  return total;
}

std::vector<BlockStatus> MapBar(const RescueMap& map, std::size_t cells) {
  std::vector<BlockStatus> bar(cells, BlockStatus::kNonTried);
  if (cells == 0 || map.Extent() == 0) return bar;
  // Example: extent 10 in 4 cells gives cell starts 0, 2, 5 and 7, and the last cell ends at the
  // extent.
  const std::uint64_t extent = map.Extent();
  const std::uint64_t n = cells;
  // Cell c covers [c * extent / n, (c + 1) * extent / n), computed without overflowing 64 bits.
  const auto cell_start = [&](std::uint64_t c) { return c * (extent / n) + c * (extent % n) / n; };
  // Binary search for the last cell whose start is at or below pos. When cells outnumber bytes,
  // several cells share a start and the highest of them is chosen.
  const auto cell_of = [&](std::uint64_t pos) {
    std::uint64_t low = 0;
    std::uint64_t high = n - 1;
    while (low < high) {
      const std::uint64_t mid = low + (high - low + 1) / 2;
      if (cell_start(mid) <= pos) {
        low = mid;
      } else {
        high = mid - 1;
      }
    }
    return low;
  };
  std::vector<std::array<std::uint64_t, 5>> weight(cells, std::array<std::uint64_t, 5>{});
  const auto index = [](BlockStatus s) {
    return static_cast<std::size_t>(std::find(kStatuses.begin(), kStatuses.end(), s) - kStatuses.begin());
  };
  for (const MapBlock& block : map.Blocks()) {
    for (std::uint64_t cell = cell_of(block.pos); cell < n && cell_start(cell) < block.End(); ++cell) {
      const std::uint64_t from = std::max(cell_start(cell), block.pos);
      const std::uint64_t to = std::min(cell + 1 == n ? extent : cell_start(cell + 1), block.End());
      if (to > from) weight[cell][index(block.status)] += to - from;
    }
  }
  for (std::size_t cell = 0; cell < cells; ++cell) {
    const auto& w = weight[cell];
    if (w[index(BlockStatus::kBadSector)] > 0) {
      bar[cell] = BlockStatus::kBadSector;
      continue;
    }
    // A cell that no block reaches has all-zero weights and so shows non-tried, the first status.
    bar[cell] = kStatuses[static_cast<std::size_t>(std::max_element(w.begin(), w.end()) - w.begin())];
  }
  return bar;
}

}  // namespace pellora
