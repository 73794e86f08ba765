// Rebuilding a photo whose bytes do not lie in one run: its decode says where the run breaks, the
// piece search finds what carries it on, and only a layout that decodes cleanly through to EOI,
// with the MCU count and restart order its frame asks for, is taken.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stop_token>
#include <vector>

#include "rebuild/cluster_index.hpp"
#include "rebuild/jpeg_check.hpp"
#include "rebuild/piece_search.hpp"

namespace pellora {

class Source;

// Whether a 512-byte sector could be the middle of a JPEG's entropy-coded data: not blank, and
// every 0xFF in it stuffed, a restart marker, fill, or an EOI (past which anything may follow).
bool LooksLikeScanData(std::span<const std::byte> sector);

// Per sector of a range, whether it looks like scan data: noted while the carving pass reads the
// range, so that candidates are picked without reading the medium again.
class ScanDataMap {
 public:
  ScanDataMap() = default;
  ScanDataMap(std::uint64_t range_begin, std::uint64_t range_end);
  // Whole sectors at a medium offset inside the range.
  void Note(std::uint64_t offset, std::span<const std::byte> bytes);
  // False for sectors outside the range or never noted.
  bool Looks(std::uint64_t offset) const;
  bool Empty() const { return bits_.empty(); }

 private:
  std::uint64_t begin_ = 0;
  std::vector<bool> bits_;
};

// The clusters of the index where a photo's data could go on: free, starting no file, and their
// first sector looks like scan data. Sorted.
std::vector<std::uint64_t> JpegCandidates(const ClusterIndex& index, const ScanDataMap& map);

struct JpegRebuild {
  bool complete = false;        // decodes cleanly to EOI across runs
  std::vector<MediumRun> runs;  // complete: the photo's bytes in its order
  JpegCheck check;              // of the photo as laid out in runs
  std::uint64_t length = 0;     // complete: the photo's length
  PieceSearchResult search;
};

// The photo that starts at medium offset `start`, whose decode in one run broke as `one_run` says,
// and may take at most `limit` bytes.
JpegRebuild RebuildJpeg(const ClusterIndex& index, Source& medium, std::span<const std::uint64_t> candidates,
                        const ScanDataMap& map, std::uint64_t start, std::uint64_t limit, const JpegCheck& one_run,
                        const PieceSearchBudget& budget, std::stop_token stop);
// The same where whether a sector looks like scan data is told by `hint` (read when it is asked,
// where no pass read the range first).
JpegRebuild RebuildJpeg(const ClusterIndex& index, Source& medium, std::span<const std::uint64_t> candidates,
                        const ContinuationHint& hint, std::uint64_t start, std::uint64_t limit,
                        const JpegCheck& one_run, const PieceSearchBudget& budget, std::stop_token stop);

// How much of the photo laid in one run from `start` is its own for sure (see KeptLength): no other
// photo is carried on there.
std::uint64_t JpegKeptLength(const ClusterGeometry& geometry, const ScanDataMap& map, std::uint64_t start,
                             const JpegCheck& one_run, const PieceSearchBudget& budget);

// The decode of a file laid out as pieces of the medium (the last one cut at the file's length),
// read as the decode asks: nothing past where the picture breaks or ends. After a stop the reads
// give nothing (the check then says nothing true).
JpegCheck CheckJpegPieces(Source& medium, std::span<const MediumRun> pieces, const JpegCheckLimits& limits = {},
                          std::stop_token stop = {});

}  // namespace pellora
