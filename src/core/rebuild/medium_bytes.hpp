// Small reads of the medium at scattered offsets, through a few cached blocks: a continuation
// search looks at a handful of bytes in each cluster it weighs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "storage/source.hpp"

namespace pellora {

// A run of the medium's bytes.
struct MediumRun {
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
  bool operator==(const MediumRun&) const = default;
};

// A file whose bytes lie in runs of the medium, in order, read as one: offset 0 is the first byte
// of the first run.
class RunsSource final : public Source {
 public:
  RunsSource(Source& medium, std::vector<MediumRun> runs);
  ReadOutcome ReadAt(std::uint64_t offset, std::span<std::byte> out) override;
  std::uint64_t SizeBytes() const override { return size_; }
  // The runs of the medium that hold the file's bytes [begin, end).
  std::vector<MediumRun> RunsOf(std::uint64_t begin, std::uint64_t end) const;

 private:
  Source& medium_;
  std::vector<MediumRun> runs_;
  std::vector<std::uint64_t> starts_;  // per run, its first byte's offset in the file
  std::uint64_t size_ = 0;
};

// Exactly the bytes [offset, offset + length) of the medium; nothing when it cannot give them all.
std::optional<std::vector<std::byte>> ReadMediumBytes(Source& medium, std::uint64_t offset, std::uint64_t length);

class MediumBytes {
 public:
  static constexpr std::size_t kBlockBytes = 4096;

  explicit MediumBytes(Source& source, std::size_t cached_blocks = 64);

  // Exactly the bytes [offset, offset + length), length at most kBlockBytes; empty when the medium
  // cannot give them all. Valid until the next call.
  std::span<const std::byte> Get(std::uint64_t offset, std::size_t length);

  Source& Medium() { return source_; }
  // Blocks read from the medium so far.
  std::uint64_t BlocksRead() const { return blocks_read_; }

 private:
  struct Block {
    std::uint64_t index = UINT64_MAX;
    std::size_t bytes = 0;  // valid bytes (fewer at the end of the medium)
    bool ok = false;
    std::vector<std::byte> data;
  };
  const Block& Load(std::uint64_t index);
  // The block and those after it in one read, where the medium gives the first whole; nullptr
  // otherwise (it is then read alone, so that a failure stays with the block it is in).
  const Block* LoadOnward(std::uint64_t index);
  Block& Victim();

  Source& source_;
  std::vector<Block> blocks_;
  std::size_t next_victim_ = 0;
  std::vector<std::byte> joined_;  // a span that crosses two blocks
  std::vector<std::byte> onward_;  // the blocks of one read ahead
  std::uint64_t last_loaded_ = UINT64_MAX;
  std::uint64_t blocks_read_ = 0;
};

}  // namespace pellora
