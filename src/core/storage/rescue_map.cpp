/*
 * Keeps a rescue map as each block's first byte mapped to its status. A block ends where the next
 * starts, or at extent_, and neighbours of equal status are joined, so a status change costs a
 * split, an erase and a merge rather than a walk of the map. Per-status byte totals change with
 * every edit through Count. An optional MapPicture, which cuts the extent into cells holding bytes
 * per status, follows the same edits and is rebuilt whenever the extent grows. Bar and MapBar turn
 * such cells into a status bar in which any bad sector shows.
 */
#include "storage/rescue_map.hpp"

#include <algorithm>
#include <array>

namespace pellora {

namespace {

// Listed in StatusIndex order, so kStatuses[StatusIndex(s)] is s again; Bar relies on this to turn
// a weight index back into a status.
constexpr std::array kStatuses = {BlockStatus::kNonTried, BlockStatus::kNonTrimmed, BlockStatus::kNonScraped,
                                  BlockStatus::kBadSector, BlockStatus::kFinished};

}  // namespace

// Each status's underlying value is its mapfile character; any other character gives nullopt.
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

// Filling and Generating have no name of their own and share "Working".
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
    case MapPhase::kFilling:
    case MapPhase::kGenerating:
      break;
  }
  return "Working";
}

// The index into totals and picture weights, in the order of kStatuses.
std::size_t StatusIndex(BlockStatus status) {
  switch (status) {
    case BlockStatus::kNonTried:
      return 0;
    case BlockStatus::kNonTrimmed:
      return 1;
    case BlockStatus::kNonScraped:
      return 2;
    case BlockStatus::kBadSector:
      return 3;
    case BlockStatus::kFinished:
      break;
  }
  return 4;
}

// A zero extent gets no cells, so Add ignores everything and Bar shows all non-tried.
MapPicture::MapPicture(std::uint64_t extent, std::size_t cells) : extent_(extent), weights_(extent == 0 ? 0 : cells) {}

// Cell c covers [c * extent / n, (c + 1) * extent / n), computed without overflowing 64 bits.
std::uint64_t MapPicture::CellStart(std::uint64_t cell) const {
  const std::uint64_t n = weights_.size();
  if (cell >= n) return extent_;
  // Example: extent 10, 3 cells: cell 1 starts at 1*3 + 1*1/3 = 3 and cell 2 at 6, giving [0,3),
  // [3,6), [6,10). cell * (extent % n) stays below n squared.
  return cell * (extent_ / n) + cell * (extent_ % n) / n;
}

// Binary search for the last cell whose start is at or below pos; weights_ must not be empty, or
// size() - 1 wraps.
std::uint64_t MapPicture::CellOf(std::uint64_t pos) const {
  std::uint64_t low = 0;
  std::uint64_t high = weights_.size() - 1;
  while (low < high) {
    // Rounding mid up makes low = mid always move, so the loop ends.
    const std::uint64_t mid = low + (high - low + 1) / 2;
    if (CellStart(mid) <= pos) {
      low = mid;
    } else {
      high = mid - 1;
    }
  }
  return low;
}

void MapPicture::Add(std::uint64_t pos, std::uint64_t size, BlockStatus status, bool remove) {
  if (weights_.empty() || size == 0 || pos >= extent_) return;
  // A block running past the extent counts only up to it.
  const std::uint64_t end = std::min(extent_, pos + size);
  const std::size_t index = StatusIndex(status);
  for (std::uint64_t cell = CellOf(pos); cell < weights_.size() && CellStart(cell) < end; ++cell) {
    const std::uint64_t from = std::max(CellStart(cell), pos);
    const std::uint64_t to = std::min(CellStart(cell + 1), end);
    if (to <= from) continue;
    std::uint64_t& weight = weights_[cell][index];
    // A removal clamps at zero instead of wrapping.
    weight = remove ? weight - std::min(weight, to - from) : weight + (to - from);
  }
}

std::vector<BlockStatus> MapPicture::Bar(std::size_t cells) const {
  std::vector<BlockStatus> bar(cells, BlockStatus::kNonTried);
  const std::size_t held = weights_.size();
  if (cells == 0 || held == 0) return bar;
  const std::size_t bad = StatusIndex(BlockStatus::kBadSector);
  for (std::size_t cell = 0; cell < cells; ++cell) {
    // The cells of the picture that this cell of the bar covers; at least one.
    const std::size_t first = cell * held / cells;
    // With more bar cells than held cells, several bar cells share one held cell: held 2, cells 4
    // gives ranges [0,1), [0,1), [1,2), [1,2).
    const std::size_t last = std::max(first + 1, (cell + 1) * held / cells);
    std::array<std::uint64_t, kBlockStatusCount> weight{};
    for (std::size_t held_cell = first; held_cell < last && held_cell < held; ++held_cell)
      for (std::size_t s = 0; s < kBlockStatusCount; ++s) weight[s] += weights_[held_cell][s];
    // Any bad byte makes the whole bar cell bad, so a small bad stretch is not hidden by its
    // neighbours.
    if (weight[bad] > 0) {
      bar[cell] = BlockStatus::kBadSector;
      continue;
    }
    // Ties go to the earliest status in kStatuses, so a cell with no weight shows non-tried.
    bar[cell] = kStatuses[static_cast<std::size_t>(std::max_element(weight.begin(), weight.end()) - weight.begin())];
  }
  return bar;
}

// A new map is one non-tried block over the whole extent; a zero extent leaves it with no blocks.
RescueMap::RescueMap(std::uint64_t extent) : extent_(extent) {
  if (extent > 0) {
    starts_.emplace(0, BlockStatus::kNonTried);
    Count(0, extent, BlockStatus::kNonTried, false);
  }
}

// Keeps totals and picture in step; remove subtracts the bytes instead of adding them.
void RescueMap::Count(std::uint64_t pos, std::uint64_t size, BlockStatus status, bool remove) {
  std::uint64_t& total = totals_[StatusIndex(status)];
  total = remove ? total - size : total + size;
  if (picture_) picture_->Add(pos, size, status, remove);
}

// The new bytes are non-tried; MergeAround joins them to the last block when that is non-tried
// too.
void RescueMap::Extend(std::uint64_t extent) {
  if (extent <= extent_) return;
  const std::uint64_t old = extent_;
  extent_ = extent;
  starts_.emplace(old, BlockStatus::kNonTried);
  MergeAround(old);
  totals_[StatusIndex(BlockStatus::kNonTried)] += extent - old;
  // The cells of a picture cover the drive: a larger drive cuts them anew.
  if (picture_) KeepPicture(picture_->Cells());
}

void RescueMap::Append(std::uint64_t size, BlockStatus status) {
  // Zero sizes and sizes that would overflow the extent are ignored; a new start is made only when
  // the status differs from the last block's.
  if (size == 0 || size > UINT64_MAX - extent_) return;
  const std::uint64_t pos = extent_;
  if (starts_.empty() || std::prev(starts_.end())->second != status) starts_.emplace_hint(starts_.end(), pos, status);
  extent_ += size;
  totals_[StatusIndex(status)] += size;
  if (picture_) KeepPicture(picture_->Cells());
}

// A block ends where the next begins, the last one at extent_.
std::uint64_t RescueMap::EndOf(Starts::const_iterator it) const {
  const auto next = std::next(it);
  return next == starts_.end() ? extent_ : next->first;
}

// Splits the block holding pos into two of the same status; nothing happens at or past the extent
// or at an existing start.
void RescueMap::SplitAt(std::uint64_t pos) {
  if (pos >= extent_ || starts_.contains(pos)) return;
  auto it = starts_.upper_bound(pos);
  --it;  // the block that holds pos; the first block starts at 0, so there is one
  starts_.emplace_hint(std::next(it), pos, it->second);
}

// The successor is erased first, so it stays valid for the check against the block before.
void RescueMap::MergeAround(std::uint64_t pos) {
  const auto it = starts_.find(pos);
  if (it == starts_.end()) return;
  if (const auto next = std::next(it); next != starts_.end() && next->second == it->second) starts_.erase(next);
  if (it != starts_.begin() && std::prev(it)->second == it->second) starts_.erase(it);
}

// Example: map [0,100) non-tried, Set(10, 20, finished) splits at 10 and 30, moves 20 bytes from
// non-tried to finished, and leaves [0,10) non-tried, [10,30) finished, [30,100) non-tried.
void RescueMap::Set(std::uint64_t pos, std::uint64_t size, BlockStatus status) {
  if (pos >= extent_ || size == 0) return;
  // Clips to the extent without computing pos + size when that would overflow.
  const std::uint64_t end = size > extent_ - pos ? extent_ : pos + size;
  SplitAt(pos);
  SplitAt(end);
  const auto first = starts_.find(pos);
  const auto last = starts_.lower_bound(end);
  // The bytes change status piece by piece: the totals follow without a walk of the map.
  for (auto it = first; it != last; ++it) Count(it->first, EndOf(it) - it->first, it->second, true);
  // Every block inside the range is dropped but the first, which takes the new status.
  starts_.erase(std::next(first), last);
  first->second = status;
  Count(pos, end - pos, status, false);
  MergeAround(end);
  MergeAround(pos);
}

BlockStatus RescueMap::StatusAt(std::uint64_t pos) const {
  auto it = starts_.upper_bound(pos);
  // A position before any block, as in an empty map, reads as non-tried.
  if (it == starts_.begin()) return BlockStatus::kNonTried;
  return std::prev(it)->second;
}

MapBlock RescueMap::BlockAt(std::uint64_t pos) const {
  auto it = starts_.upper_bound(pos);
  if (it == starts_.begin()) return {pos, 0, BlockStatus::kNonTried};
  --it;
  return {it->first, EndOf(it) - it->first, it->second};
}

std::vector<MapBlock> RescueMap::Blocks() const {
  std::vector<MapBlock> blocks;
  blocks.reserve(starts_.size());
  ForEachBlock([&](const MapBlock& block) { blocks.push_back(block); });
  return blocks;
}

// Returns the first stretch of status at or after from, cut to start at from: in blocks [0,10) N
// and [10,30) F, NextBlock(F, 15) gives [15,30).
std::optional<MapBlock> RescueMap::NextBlock(BlockStatus status, std::uint64_t from) const {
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

// Returns the last stretch of status before `before`, cut to end there; a block starting at
// `before` is not counted.
std::optional<MapBlock> RescueMap::PreviousBlock(BlockStatus status, std::uint64_t before) const {
  auto it = starts_.lower_bound(before);
  while (it != starts_.begin()) {
    --it;
    if (it->second != status) continue;
    const std::uint64_t end = std::min(EndOf(it), before);
    return MapBlock{it->first, end - it->first, status};
  }
  return std::nullopt;
}

// Rebuilds the picture from every block; the totals are not touched.
void RescueMap::KeepPicture(std::size_t cells) {
  picture_.emplace(extent_, cells);
  ForEachBlock([&](const MapBlock& block) { picture_->Add(block.pos, block.size, block.status); });
}

std::vector<BlockStatus> MapBar(const RescueMap& map, std::size_t cells) {
  // The picture is built with exactly `cells` cells, so each bar cell is one picture cell.
  if (map.Extent() == 0 || cells == 0) return std::vector<BlockStatus>(cells, BlockStatus::kNonTried);
  MapPicture picture(map.Extent(), cells);
  map.ForEachBlock([&](const MapBlock& block) { picture.Add(block.pos, block.size, block.status); });
  return picture.Bar(cells);
}

}  // namespace pellora
