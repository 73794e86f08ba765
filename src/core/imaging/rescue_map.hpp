// The rescue map of an imaging run: which bytes of a drive are copied, unreadable or still to do.
#pragma once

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

struct MapBlock {
  std::uint64_t pos = 0;
  std::uint64_t size = 0;
  BlockStatus status = BlockStatus::kNonTried;

  std::uint64_t End() const { return pos + size; }
  bool operator==(const MapBlock&) const = default;
};

// Every byte of [0, Extent()) has exactly one status; neighbouring stretches of one status are
// one block. Changing the status of any range costs a logarithm of the blocks, so maps of a card
// with thousands of bad areas stay quick.
class RescueMap {
 public:
  RescueMap() = default;
  // A drive of `extent` bytes of which nothing is read yet.
  explicit RescueMap(std::uint64_t extent);

  std::uint64_t Extent() const { return extent_; }
  // Grows the map to a larger drive; the new bytes are not tried.
  void Extend(std::uint64_t extent);
  // Gives [pos, pos + size) one status (clipped to the extent).
  void Set(std::uint64_t pos, std::uint64_t size, BlockStatus status);
  BlockStatus StatusAt(std::uint64_t pos) const;

  std::vector<MapBlock> Blocks() const;
  std::size_t BlockCount() const { return starts_.size(); }
  // The first block of this status that ends after `from`, cut to start no earlier than `from`.
  std::optional<MapBlock> NextBlock(BlockStatus status, std::uint64_t from) const;
  // The last block of this status that starts before `before`, cut to end no later than `before`.
  std::optional<MapBlock> PreviousBlock(BlockStatus status, std::uint64_t before) const;
  // Bytes of each status.
  std::uint64_t Bytes(BlockStatus status) const;

  std::uint64_t current_pos = 0;
  MapPhase phase = MapPhase::kCopying;
  int pass = 1;

  bool operator==(const RescueMap& other) const {
    return extent_ == other.extent_ && starts_ == other.starts_ && current_pos == other.current_pos &&
           phase == other.phase && pass == other.pass;
  }

 private:
  void SplitAt(std::uint64_t pos);
  void MergeAround(std::uint64_t pos);
  std::uint64_t EndOf(std::map<std::uint64_t, BlockStatus>::const_iterator it) const;

  std::uint64_t extent_ = 0;
  std::map<std::uint64_t, BlockStatus> starts_;  // block start -> status; a block ends where the next starts
};

// The map drawn as `cells` cells for a bar: each cell takes the status that weighs most in it,
// except that any unreadable sector in a cell shows (a bad area must not vanish in a wide cell).
std::vector<BlockStatus> MapBar(const RescueMap& map, std::size_t cells);

}  // namespace pellora
