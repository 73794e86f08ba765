// The rescue map of an imaging run: which bytes of a drive are copied, unreadable or still to do.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

namespace pellora {

// The state of a stretch of the drive, by the characters of GNU ddrescue's mapfiles.
enum class BlockStatus : char {
  kNonTried = '?',    // not read yet
  kNonTrimmed = '*',  // a large read failed here; its edges are still to be read sector by sector
  kNonScraped = '/',  // trimmed; the middle is still to be read sector by sector
  kBadSector = '-',   // read sector by sector and failed
  kFinished = '+',    // copied into the image
};
inline constexpr std::size_t kBlockStatusCount = 5;

// What the run was doing when the map was written.
enum class MapPhase : char {
  kCopying = '?',
  kTrimming = '*',
  kScraping = '/',
  kRetrying = '-',
  kFilling = 'F',
  kGenerating = 'G',
  kFinished = '+',
};

std::optional<BlockStatus> BlockStatusOf(char c);
std::optional<MapPhase> MapPhaseOf(char c);
// The phase for a person: "Copying", "Trimming", ...
std::string_view MapPhaseName(MapPhase phase);
// 0 to 4, the place of a status in per-status tables.
std::size_t StatusIndex(BlockStatus status);

struct MapBlock {
  std::uint64_t pos = 0;
  std::uint64_t size = 0;
  BlockStatus status = BlockStatus::kNonTried;

  std::uint64_t End() const { return pos + size; }
  bool operator==(const MapBlock&) const = default;
};

// How many bytes of each status lie in each of a fixed number of equal cells of a drive: what a
// bar of the map is drawn from. Its size does not grow with the blocks, so it is copied for every
// report of a run however fragmented the map is.
class MapPicture {
 public:
  MapPicture() = default;
  MapPicture(std::uint64_t extent, std::size_t cells);

  std::uint64_t Extent() const { return extent_; }
  std::size_t Cells() const { return weights_.size(); }
  // Counts [pos, pos + size) as being of this status (remove: no longer of it).
  void Add(std::uint64_t pos, std::uint64_t size, BlockStatus status, bool remove = false);
  // The picture as `cells` cells: each takes the status that weighs most in it, except that any
  // unreadable sector in a cell shows (a bad area must not vanish in a wide cell). More cells than
  // the picture holds repeat its cells.
  std::vector<BlockStatus> Bar(std::size_t cells) const;

  bool operator==(const MapPicture&) const = default;

 private:
  std::uint64_t CellStart(std::uint64_t cell) const;
  std::uint64_t CellOf(std::uint64_t pos) const;

  std::uint64_t extent_ = 0;
  std::vector<std::array<std::uint64_t, kBlockStatusCount>> weights_;
};

// Every byte of [0, Extent()) has exactly one status; neighbouring stretches of one status are
// one block. Changing the status of any range costs a logarithm of the blocks, and the bytes of
// each status are running totals, so maps of a card with millions of bad areas stay quick.
class RescueMap {
 public:
  RescueMap() = default;
  // A drive of `extent` bytes of which nothing is read yet.
  explicit RescueMap(std::uint64_t extent);

  std::uint64_t Extent() const { return extent_; }
  // Grows the map to a larger drive; the new bytes are not tried.
  void Extend(std::uint64_t extent);
  // Grows the map by `size` bytes of this status at its end (how a map file is read, block after
  // block, without a search of the map for each).
  void Append(std::uint64_t size, BlockStatus status);
  // Gives [pos, pos + size) one status (clipped to the extent).
  void Set(std::uint64_t pos, std::uint64_t size, BlockStatus status);
  BlockStatus StatusAt(std::uint64_t pos) const;
  // The whole block that holds pos (pos below the extent).
  MapBlock BlockAt(std::uint64_t pos) const;

  std::vector<MapBlock> Blocks() const;
  // Every block in order, without a copy of the map.
  template <typename Fn>
  void ForEachBlock(Fn&& fn) const {
    for (auto it = starts_.begin(); it != starts_.end(); ++it)
      fn(MapBlock{it->first, EndOf(it) - it->first, it->second});
  }
  std::size_t BlockCount() const { return starts_.size(); }
  // The first block of this status that ends after `from`, cut to start no earlier than `from`.
  std::optional<MapBlock> NextBlock(BlockStatus status, std::uint64_t from) const;
  // The last block of this status that starts before `before`, cut to end no later than `before`.
  std::optional<MapBlock> PreviousBlock(BlockStatus status, std::uint64_t before) const;
  // Bytes of each status; a running total.
  std::uint64_t Bytes(BlockStatus status) const { return totals_[StatusIndex(status)]; }

  // Keeps a picture of `cells` cells in step with every change from here on.
  void KeepPicture(std::size_t cells);
  // The kept picture; nullptr when none is kept.
  const MapPicture* Picture() const { return picture_ ? &*picture_ : nullptr; }

  std::uint64_t current_pos = 0;
  MapPhase phase = MapPhase::kCopying;
  int pass = 1;

  bool operator==(const RescueMap& other) const {
    return extent_ == other.extent_ && starts_ == other.starts_ && current_pos == other.current_pos &&
           phase == other.phase && pass == other.pass;
  }

 private:
  using Starts = std::map<std::uint64_t, BlockStatus>;
  void SplitAt(std::uint64_t pos);
  void MergeAround(std::uint64_t pos);
  std::uint64_t EndOf(Starts::const_iterator it) const;
  void Count(std::uint64_t pos, std::uint64_t size, BlockStatus status, bool remove);

  std::uint64_t extent_ = 0;
  Starts starts_;  // block start -> status; a block ends where the next starts
  std::array<std::uint64_t, kBlockStatusCount> totals_{};
  std::optional<MapPicture> picture_;
};

// The map drawn as `cells` cells for a bar (see MapPicture::Bar); walks every block.
std::vector<BlockStatus> MapBar(const RescueMap& map, std::size_t cells);

}  // namespace pellora
