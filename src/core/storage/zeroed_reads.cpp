#include "storage/zeroed_reads.hpp"

#include <algorithm>
#include <cstdint>
#include <string>

#include "storage/sector_access.hpp"

namespace pellora {

SectorBytes ReadSectorOrZeros(SectorAccess& sectors, const std::string& path, std::uint64_t sector) {
  SectorBytes buffer{};
  sectors.ReadSectors(1, path, sector, buffer);
  return buffer;
}

std::size_t ReadSectorsOrZeros(Source& device, std::uint64_t sector, std::span<std::byte> buffer) {
  // Offsets past what a file position can hold are no sectors of any medium.
  if (sector > (UINT64_MAX >> 9)) {
    std::fill(buffer.begin(), buffer.end(), std::byte{0});
    return 0;
  }
  const ReadOutcome outcome = device.ReadAt(sector * kSectorSize, buffer);
  std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(outcome.bytes), buffer.end(), std::byte{0});
  return outcome.bytes / kSectorSize;
}

ChunkRead ReadChunkPastBadSectors(Source& device, std::uint64_t sector, std::span<std::byte> buffer,
                                  std::stop_token stop) {
  ChunkRead chunk;
  const std::size_t wanted = buffer.size() / kSectorSize;
  if (sector > (INT64_MAX >> 9) - wanted) {
    std::fill(buffer.begin(), buffer.end(), std::byte{0});
    return chunk;
  }
  const ReadOutcome read = device.ReadAt(sector * kSectorSize, buffer);
  std::size_t done = read.bytes / kSectorSize;
  if (read.ok) {
    chunk.sectors = done;
  } else if (MediumGone(read.error)) {
    chunk.sectors = done;
    chunk.gone = true;
  } else {
    for (; done < wanted; ++done) {
      if (stop.stop_requested()) {
        chunk.stopped = true;
        std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(done * kSectorSize), buffer.end(), std::byte{0});
        done = wanted;
        break;
      }
      const auto one = buffer.subspan(done * kSectorSize, kSectorSize);
      const ReadOutcome again = device.ReadAt((sector + done) * kSectorSize, one);
      if (again.ok && again.bytes < kSectorSize) break;  // the end of the medium
      if (!again.ok && MediumGone(again.error)) {
        chunk.gone = true;
        break;
      }
      if (!again.ok) {
        std::fill(one.begin(), one.end(), std::byte{0});
        ++chunk.unreadable;
      }
    }
    chunk.sectors = done;
  }
  std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(chunk.sectors * kSectorSize), buffer.end(), std::byte{0});
  return chunk;
}

std::string MediumEndedText(std::uint64_t at_sector, std::uint64_t end_sector) {
  return "The drive ended at sector " + std::to_string(at_sector) + ", before the end of the search at sector " +
         std::to_string(end_sector) +
         ": it was removed, or it is shorter than it says. What was found up to there is kept; the sectors after "
         "it were not searched.";
}

}  // namespace pellora
