#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stop_token>
#include <string>

namespace pellora {

class SectorAccess;
class Source;

// Reads whose failure leaves zeros: a sector that could not be read carries no signature, and is
// never mistaken for the sector read before it.
using SectorBytes = std::array<std::byte, 512>;

// One sector through ReadSectors (and its read guard).
SectorBytes ReadSectorOrZeros(SectorAccess& sectors, const std::string& path, std::uint64_t sector);

// Sectors from a handle a long scan holds itself; returns how many whole sectors were read.
std::size_t ReadSectorsOrZeros(Source& device, std::uint64_t sector, std::span<std::byte> buffer);

// A chunk of a long scan, read past its unreadable sectors: a read that fails is repeated sector
// by sector, and a sector that still fails is left as zeros, so one bad sector costs no more than
// itself. The chunk ends early only where the medium ends or is gone. A stop ends the sector by
// sector reads at once (on a card that hangs each of them may take long): the rest are zeros.
struct ChunkRead {
  std::size_t sectors = 0;     // whole sectors in the buffer, read or zeros; fewer than asked: the end
  std::size_t unreadable = 0;  // of those, the ones that could not be read
  bool gone = false;           // the medium answered that it is no longer there
  bool stopped = false;        // a stop came while sectors were read one by one
};
ChunkRead ReadChunkPastBadSectors(Source& device, std::uint64_t sector, std::span<std::byte> buffer,
                                  std::stop_token stop = {});

// What a scan says when the medium ends (or goes away) before the range it was asked to read:
// the search is not complete, and the person must know it.
std::string MediumEndedText(std::uint64_t at_sector, std::uint64_t end_sector);

}  // namespace pellora
