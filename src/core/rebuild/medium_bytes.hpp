// Small reads of the medium at scattered offsets, through a few cached blocks: a continuation
// search looks at a handful of bytes in each cluster it weighs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace pellora {

class Source;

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
