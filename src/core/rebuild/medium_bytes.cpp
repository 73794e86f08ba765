#include "rebuild/medium_bytes.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

#include "storage/source.hpp"

namespace pellora {

std::optional<std::vector<std::byte>> ReadMediumBytes(Source& medium, std::uint64_t offset, std::uint64_t length) {
  std::vector<std::byte> bytes(static_cast<std::size_t>(length));
  const ReadOutcome read = medium.ReadAt(offset, bytes);
  if (!read.ok || read.bytes != bytes.size()) return std::nullopt;
  return bytes;
}

MediumBytes::MediumBytes(Source& source, std::size_t cached_blocks)
    : source_(source), blocks_(std::max<std::size_t>(cached_blocks, 2)) {}

const MediumBytes::Block& MediumBytes::Load(std::uint64_t index) {
  for (const Block& block : blocks_)
    if (block.index == index) return block;
  Block& block = blocks_[next_victim_];
  next_victim_ = (next_victim_ + 1) % blocks_.size();
  block.data.resize(kBlockBytes);
  block.index = index;
  const ReadOutcome read = source_.ReadAt(index * kBlockBytes, block.data);
  ++blocks_read_;
  block.ok = read.ok;
  block.bytes = read.ok ? read.bytes : 0;
  return block;
}

std::span<const std::byte> MediumBytes::Get(std::uint64_t offset, std::size_t length) {
  if (length == 0 || length > kBlockBytes || offset > UINT64_MAX - length) return {};
  const std::uint64_t first = offset / kBlockBytes;
  const std::uint64_t last = (offset + length - 1) / kBlockBytes;
  const auto within = static_cast<std::size_t>(offset % kBlockBytes);
  const Block& head = Load(first);
  if (first == last) {
    if (!head.ok || within + length > head.bytes) return {};
    return {head.data.data() + within, length};
  }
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
    if (read.bytes < want) break;
  }
  return outcome;
}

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
