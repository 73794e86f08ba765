/*
 * Copies a device extent to a sink in reads of up to 1 MiB, falling back to sector-by-sector reads
 * after a read that fails or comes back short, and hands zeros to a sink for holes. The caller's
 * buffer is resized each round, so one allocation serves many extents. For each round the sink
 * first hears where the bytes lie (From), then gets them, then hears how many of them are zeros
 * for failed sectors (Unreadable).
 */
#include "storage/extent_copy.hpp"

#include <algorithm>
#include <cstring>

#include "storage/sector_access.hpp"

namespace pellora {

namespace {

constexpr std::uint64_t kReadBytes = 1 << 20;

}  // namespace

CopyEnd CopyExtent(Source& device, std::uint64_t offset, std::uint64_t length, std::uint64_t read_limit_bytes,
                   std::vector<std::byte>& buffer, const ContentSink& sink) {
  while (length > 0) {
    // A read may start exactly at the limit; one starting past it fails the copy even when earlier
    // rounds read well.
    if (offset > read_limit_bytes) return CopyEnd::kReadFailed;
    const std::uint64_t wanted = std::min(length, kReadBytes);
    buffer.resize(static_cast<std::size_t>(wanted));
    const ReadOutcome read = device.ReadAt(offset, buffer);
    // A whole read counts in full; otherwise only whole sectors of it are kept and the rest is
    // retried sector by sector, e.g. 1000 bytes read with 512-byte sectors keeps 512.
    std::uint64_t good = read.ok && read.bytes == wanted ? wanted : (read.bytes / kSectorSize) * kSectorSize;
    std::uint64_t unreadable = 0;
    // A medium that is gone skips the sector-by-sector loop entirely.
    bool ended = !read.ok && MediumGone(read.error);
    // After a failure, sector by sector: zeros where a sector fails, its bytes where it reads.
    bool stopped = false;
    while (good < wanted && !ended) {
      if (!sink.Going()) {
        stopped = true;
        break;
      }
      const std::uint64_t piece = std::min<std::uint64_t>(kSectorSize, wanted - good);
      const auto sector = std::span(buffer).subspan(static_cast<std::size_t>(good), static_cast<std::size_t>(piece));
      const ReadOutcome one = device.ReadAt(offset + good, sector);
      // The medium ends here, or is gone: what was read so far still reaches the sink.
      ended = (one.ok && one.bytes < piece) || (!one.ok && MediumGone(one.error));
      if (ended) break;
      if (!one.ok) {
        std::memset(sector.data(), 0, sector.size());
        unreadable += piece;
      }
      good += piece;
    }
    if (good > 0) sink.From(offset, good);
    // If the sink refuses, the copy stops before Unreadable is told about this round.
    if (good > 0 && !sink(std::span<const std::byte>(buffer).first(static_cast<std::size_t>(good))))
      return CopyEnd::kStopped;
    if (unreadable > 0) sink.Unreadable(unreadable);
    if (stopped) return CopyEnd::kStopped;
    if (ended) return CopyEnd::kReadFailed;
    // Reached only when the round was filled in full, so wanted and good are equal here.
    offset += wanted;
    length -= wanted;
  }
  return CopyEnd::kComplete;
}

// A zero length returns true without calling the sink; the first refusal returns false at once.
bool SendZeros(std::uint64_t length, std::vector<std::byte>& buffer, const ContentSink& sink) {
  while (length > 0) {
    const std::uint64_t piece = std::min(length, kReadBytes);
    buffer.assign(static_cast<std::size_t>(piece), std::byte{0});
    if (!sink(buffer)) return false;
    length -= piece;
  }
  return true;
}

}  // namespace pellora
