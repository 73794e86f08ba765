/*
 * Serves byte ranges of a medium through a small cache of fixed-size blocks, replaced in turn, and
 * reads several blocks at once when access moves on to the block after the last one loaded.
 * RunsSource presents a list of medium runs as one source whose offsets run through the runs end
 * to end, and maps logical ranges back to medium runs.
 */
#include "rebuild/medium_bytes.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

#include "storage/source.hpp"

namespace pellora {

// Succeeds only when every requested byte is read; a failed or short read gives nullopt.
std::optional<std::vector<std::byte>> ReadMediumBytes(Source& medium, std::uint64_t offset, std::uint64_t length) {
  std::vector<std::byte> bytes(static_cast<std::size_t>(length));
  const ReadOutcome read = medium.ReadAt(offset, bytes);
  if (!read.ok || read.bytes != bytes.size()) return std::nullopt;
  return bytes;
}

// At least two blocks are cached; onward reads need four or more, since they take half the cache
// and at least two blocks.
MediumBytes::MediumBytes(Source& source, std::size_t cached_blocks)
    : source_(source), blocks_(std::max<std::size_t>(cached_blocks, 2)) {}

namespace {

// Blocks read at once where a walk goes on from the block it read last (the next bytes of its
// cluster, or the next cluster): one read instead of sixteen.
constexpr std::size_t kOnwardBlocks = 16;

}  // namespace

// Blocks are replaced strictly in turn, however recently they were used.
MediumBytes::Block& MediumBytes::Victim() {
  Block& block = blocks_[next_victim_];
  next_victim_ = (next_victim_ + 1) % blocks_.size();
  return block;
}

const MediumBytes::Block& MediumBytes::Load(std::uint64_t index) {
  for (const Block& block : blocks_)
    if (block.index == index) return block;
  // UINT64_MAX serves as the value for no block loaded yet, so the first load is never onward.
  const bool onward = last_loaded_ != UINT64_MAX && index == last_loaded_ + 1;
  last_loaded_ = index;
  if (onward) {
    if (const Block* block = LoadOnward(index)) return *block;
  }
  Block& block = Victim();
  block.data.resize(kBlockBytes);
  block.index = index;
  const ReadOutcome read = source_.ReadAt(index * kBlockBytes, block.data);
  ++blocks_read_;
  // A failed read stays cached under its index with no bytes, so later loads of that index return
  // the failure until the block is replaced.
  block.ok = read.ok;
  block.bytes = read.ok ? read.bytes : 0;
  return block;
}

const MediumBytes::Block* MediumBytes::LoadOnward(std::uint64_t index) {
  // Half the cache at most: the blocks a caller reads around stay.
  const std::size_t count = std::min(kOnwardBlocks, blocks_.size() / 2);
  // With an eight-block cache, count is min(16, 8 / 2) = 4 blocks per read. The index check keeps
  // index * kBlockBytes from overflowing.
  if (count < 2 || index > UINT64_MAX / kBlockBytes - count) return nullptr;
  onward_.resize(count * kBlockBytes);
  const ReadOutcome read = source_.ReadAt(index * kBlockBytes, onward_);
  // Less than one whole block falls back to the single-block read in Load.
  if (!read.ok || read.bytes < kBlockBytes) return nullptr;
  // Only whole blocks are kept: the end of the medium, or a block the medium failed in part, is
  // read alone when it is asked for.
  const std::size_t whole = read.bytes / kBlockBytes;
  const Block* first = nullptr;
  for (std::size_t i = 0; i < whole; ++i) {
    const std::uint64_t at = index + i;
    // Stops at the first block already cached so no index is held twice; block 0 is skipped
    // because Load has just found it absent.
    if (i > 0 && std::any_of(blocks_.begin(), blocks_.end(), [&](const Block& b) { return b.index == at; })) break;
    Block& block = Victim();
    block.index = at;
    block.data.assign(onward_.begin() + static_cast<std::ptrdiff_t>(i * kBlockBytes),
                      onward_.begin() + static_cast<std::ptrdiff_t>((i + 1) * kBlockBytes));
    block.ok = true;
    block.bytes = kBlockBytes;
    ++blocks_read_;
    // Moves on to the last block stored, so a further onward read starts after the blocks read
    // here.
    last_loaded_ = at;
    if (first == nullptr) first = &block;
  }
  return first;
}

std::span<const std::byte> MediumBytes::Get(std::uint64_t offset, std::size_t length) {
  // A range is at most one block long, so it touches at most two blocks.
  if (length == 0 || length > kBlockBytes || offset > UINT64_MAX - length) return {};
  const std::uint64_t first = offset / kBlockBytes;
  const std::uint64_t last = (offset + length - 1) / kBlockBytes;
  const auto within = static_cast<std::size_t>(offset % kBlockBytes);
  const Block& head = Load(first);
  if (first == last) {
    if (!head.ok || within + length > head.bytes) return {};
    return {head.data.data() + within, length};
  }
  // A range across two blocks is served only when its first block is whole; the joined bytes live
  // in joined_ and are overwritten by the next such call.
  if (!head.ok || head.bytes != kBlockBytes) return {};
  joined_.assign(head.data.begin() + static_cast<std::ptrdiff_t>(within), head.data.end());
  const Block& tail = Load(last);
  const std::size_t rest = length - joined_.size();
  if (!tail.ok || rest > tail.bytes) return {};
  joined_.insert(joined_.end(), tail.data.begin(), tail.data.begin() + static_cast<std::ptrdiff_t>(rest));
  return joined_;
}

}  // namespace pellora

namespace pellora {

// Runs of lengths 10 and 5 give starts 0 and 10 and a size of 15.
RunsSource::RunsSource(Source& medium, std::vector<MediumRun> runs) : medium_(medium), runs_(std::move(runs)) {
  for (const MediumRun& run : runs_) {
    starts_.push_back(size_);
    size_ += run.length;
  }
}

ReadOutcome RunsSource::ReadAt(std::uint64_t offset, std::span<std::byte> out) {
  ReadOutcome outcome{.ok = true, .bytes = 0, .error = 0};
  // The run holding `offset`: the last that starts at or before it.
  auto run = std::upper_bound(starts_.begin(), starts_.end(), offset);
  // Reaching here with no run means no bytes and no error.
  if (run == starts_.begin()) return outcome;
  for (std::size_t i = static_cast<std::size_t>(run - starts_.begin()) - 1;
       i < runs_.size() && outcome.bytes < out.size(); ++i) {
    const std::uint64_t at = offset + outcome.bytes;
    const std::uint64_t within = at - starts_[i];
    if (within >= runs_[i].length) continue;
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(runs_[i].length - within, out.size() - outcome.bytes));
    const ReadOutcome read = medium_.ReadAt(runs_[i].offset + within, out.subspan(outcome.bytes, want));
    outcome.bytes += read.bytes;
    if (!read.ok) return ReadOutcome{.ok = false, .bytes = outcome.bytes, .error = read.error};
    // A short medium read ends the copy, and the partial count is returned as ok.
    if (read.bytes < want) break;
  }
  return outcome;
}

// Each run is clipped to [begin, end) and translated to its medium offset.
std::vector<MediumRun> RunsSource::RunsOf(std::uint64_t begin, std::uint64_t end) const {
  std::vector<MediumRun> runs;
  for (std::size_t i = 0; i < runs_.size(); ++i) {
    const std::uint64_t from = std::max(begin, starts_[i]);
    const std::uint64_t to = std::min(end, starts_[i] + runs_[i].length);
    if (from < to) runs.push_back({runs_[i].offset + (from - starts_[i]), to - from});
  }
  return runs;
}

}  // namespace pellora
