/*
 * Scans a sector range chunk by chunk, using one page-aligned buffer of 1024 sectors for every
 * read. Each sector's span points into that buffer, so a visitor must copy anything it keeps
 * beyond the call.
 */
#include "search/raw_scan.hpp"

#include <algorithm>
#include <string>

#include "common/page_aligned_buffer.hpp"
#include "common/progress.hpp"
#include "common/ui.hpp"
#include "storage/sector_access.hpp"
#include "storage/zeroed_reads.hpp"

namespace pellora {

bool ScanSectors(Source& device, std::uint64_t start, std::uint64_t end, Ui& ui, ProgressBar& progress,
                 std::stop_token stop, const SectorVisitor& visit) {
  ui.ShowSectorTotal(end, SectorTotalForm::kScannedOfTotal);
  progress.SetRange(start, end, kRawScanChunkSectors);
  const auto memory = PageAlignedBuffer(kRawScanChunkSectors * kSectorSize);
  const std::span<std::byte> chunk(memory.get(), kRawScanChunkSectors * kSectorSize);
  // The stop request is checked only before each chunk, so a chunk that has started is always
  // visited whole.
  for (std::uint64_t current = start; current < end && !stop.stop_requested(); current += kRawScanChunkSectors) {
    ui.ShowCurrentSector(current);
    // Example: start 0 and end 2500 give chunks of 1024, 1024 and 452 sectors.
    const std::uint64_t wanted = std::min(kRawScanChunkSectors, end - current);
    const ChunkRead read = ReadChunkPastBadSectors(device, current, chunk.first(wanted * kSectorSize));
    // Only the sectors actually read are visited, each with its absolute number.
    for (std::uint64_t i = 0; i < read.sectors; ++i) visit(current + i, chunk.subspan(i * kSectorSize, kSectorSize));
    // A short read means the medium ended; the bar is not advanced for that chunk.
    if (read.sectors < wanted) {
      ui.ShowMessage(MediumEndedText(current + read.sectors, end));
      return false;
    }
    progress.Advance(start, end, current, kRawScanChunkSectors);
  }
  return true;
}

}  // namespace pellora
