/*
 * Reads an image through its rescue map. A read that starts in an unfinished block fails with EIO.
 * One that starts in a finished block returns at most that block's bytes. Offsets past the map go
 * straight to the image.
 */
#include "storage/mapped_source.hpp"

#include <algorithm>
#include <cerrno>

namespace pellora {

ReadOutcome MappedSource::ReadAt(std::uint64_t offset, std::span<std::byte> out) {
  const std::uint64_t extent = map_->Extent();
  if (offset >= extent || out.empty()) return image_->ReadAt(offset, out);
  const MapBlock block = map_->BlockAt(offset);
  if (block.status != BlockStatus::kFinished) return {.ok = false, .bytes = 0, .error = EIO};
  // The rescued stretch ends where the next block begins, or with the map.
  const std::uint64_t allowed =
      block.End() >= extent ? out.size() : std::min<std::uint64_t>(out.size(), block.End() - offset);
  ReadOutcome outcome = image_->ReadAt(offset, out.first(static_cast<std::size_t>(allowed)));
  // Example: a finished block [0,512) followed by a bad one, read 1024 bytes at 0: the image
  // yields 512 bytes, and the read is reported as failed after them.
  if (outcome.ok && allowed < out.size() && outcome.bytes == allowed)
    outcome = {.ok = false, .bytes = outcome.bytes, .error = EIO};
  return outcome;
}

int MappedSource::PlainFileDescriptor() const {
  return map_->Bytes(BlockStatus::kFinished) == map_->Extent() ? image_->PlainFileDescriptor() : -1;
}

}  // namespace pellora
