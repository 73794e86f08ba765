#include "rebuild/jpeg_rebuild.hpp"

#include <algorithm>
#include <cstring>

#include "common/blank_bytes.hpp"

#include "storage/source.hpp"

namespace pellora {

namespace {

constexpr std::uint64_t kSectorBytes = 512;
// A map of more sectors than this (a disk of a terabyte and more) is not kept: no hints, no rebuild.
constexpr std::uint64_t kMaxMappedSectors = std::uint64_t{1} << 31;
// What the decode is handed at once from the medium.
constexpr std::size_t kReadBytes = 65536;

// Huffman-coded data is dense: even a flat picture's codes leave no more than a quarter of its bytes
// zero and half of them at 0x80 or above. A block of numbers (a file system's list of blocks) or
// text is not such data.
bool ScanDataSoFar(std::size_t zeros, std::size_t high, std::size_t bytes) {
  if (bytes < 64) return true;
  return zeros * 8 < bytes * 3 && high * 16 >= bytes;
}

}  // namespace

bool LooksLikeScanData(std::span<const std::byte> sector) {
  if (BlankBytes(sector)) return false;
  // Asked of every sector a search reads, so the markers are found with memchr first (most other
  // data has one in its first few hundred bytes that never stands inside a photo's data) and the
  // bytes are counted only then.
  const auto* data = reinterpret_cast<const unsigned char*>(sector.data());
  const std::size_t size = sector.size();
  std::size_t counted = size;
  for (std::size_t i = 0; i + 1 < size; ++i) {
    const void* marker = std::memchr(data + i, 0xFF, size - 1 - i);
    if (marker == nullptr) break;
    i = static_cast<std::size_t>(static_cast<const unsigned char*>(marker) - data);
    const unsigned next = data[i + 1];
    if (next == 0x00 || next == 0xFF || (next >= 0xD0 && next <= 0xD7)) continue;
    // An EOI ends the data (the rest of its cluster is whatever was there before); the tables and
    // scan header of a progressive file's next scan start new data. Any other marker never stands
    // in the middle of a photo's data.
    if (next != 0xD9 && next != 0xC4 && next != 0xDA && next != 0xDD) return false;
    counted = i + 1;
    break;
  }
  std::size_t zeros = 0;
  std::size_t high = 0;
  for (std::size_t i = 0; i < counted; ++i) {
    zeros += data[i] == 0x00 ? 1 : 0;
    high += data[i] >= 0x80 ? 1 : 0;
  }
  return ScanDataSoFar(zeros, high, counted);
}

ScanDataMap::ScanDataMap(std::uint64_t range_begin, std::uint64_t range_end) : begin_(range_begin) {
  const std::uint64_t sectors = range_end > range_begin ? (range_end - range_begin) / kSectorBytes : 0;
  if (sectors <= kMaxMappedSectors) bits_.assign(sectors, false);
}

void ScanDataMap::Note(std::uint64_t offset, std::span<const std::byte> bytes) {
  if (offset < begin_ || (offset - begin_) % kSectorBytes != 0) return;
  std::uint64_t sector = (offset - begin_) / kSectorBytes;
  for (std::size_t at = 0; at + kSectorBytes <= bytes.size() && sector < bits_.size(); at += kSectorBytes, ++sector)
    bits_[sector] = LooksLikeScanData(bytes.subspan(at, kSectorBytes));
}

bool ScanDataMap::Looks(std::uint64_t offset) const {
  if (offset < begin_) return false;
  const std::uint64_t sector = (offset - begin_) / kSectorBytes;
  return sector < bits_.size() && bits_[sector];
}

std::vector<std::uint64_t> JpegCandidates(const ClusterIndex& index, const ScanDataMap& map) {
  std::vector<std::uint64_t> candidates;
  const ClusterGeometry& geometry = index.Geometry();
  for (std::uint64_t c = 0; c < geometry.count; ++c)
    if (index.Free(c) && !index.StartsFile(c) && map.Looks(geometry.Offset(c))) candidates.push_back(c);
  return candidates;
}

namespace {

// The file's bytes laid out as pieces of the medium.
class PieceReader {
 public:
  PieceReader(Source& medium, std::span<const MediumRun> pieces) : medium_(medium), pieces_(pieces) {}
  std::span<const std::byte> operator()(std::uint64_t offset) {
    std::uint64_t piece_at = 0;
    for (const MediumRun& piece : pieces_) {
      if (offset < piece_at + piece.length) {
        const std::uint64_t within = offset - piece_at;
        const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(kReadBytes, piece.length - within));
        const ReadOutcome outcome = medium_.ReadAt(piece.offset + within, std::span<std::byte>(buffer_.data(), wanted));
        return std::span<const std::byte>(buffer_.data(), outcome.bytes);
      }
      piece_at += piece.length;
    }
    return {};
  }

 private:
  Source& medium_;
  std::span<const MediumRun> pieces_;
  std::vector<std::byte> buffer_ = std::vector<std::byte>(kReadBytes);
};

// Whether an EOI lies where the decode broke: the photo's own end came before its last MCU.
bool EndMarkerAt(PieceReader& read, std::uint64_t fault_at) {
  constexpr std::uint64_t kAround = 16;
  const std::uint64_t from = fault_at > kAround ? fault_at - kAround : 0;
  const std::span<const std::byte> bytes = read(from);
  const std::size_t span = static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), 2 * kAround));
  for (std::size_t i = 0; i + 1 < span; ++i)
    if (bytes[i] == std::byte{0xFF} && bytes[i + 1] == std::byte{0xD9}) return true;
  return false;
}

}  // namespace

JpegCheck CheckJpegPieces(Source& medium, std::span<const MediumRun> pieces, const JpegCheckLimits& limits,
                          std::stop_token stop) {
  PieceReader reader(medium, pieces);
  return CheckJpeg(
      [&reader, &stop](std::uint64_t offset) {
        return stop.stop_requested() ? std::span<const std::byte>() : reader(offset);
      },
      limits);
}

namespace {

PieceSearchRequest JpegRequest(std::uint64_t start, std::uint64_t limit, const JpegCheck& one_run,
                               const PieceSearchBudget& budget, std::stop_token stop) {
  PieceSearchRequest request;
  request.start = start;
  request.limit = limit;
  request.first_break = one_run.fault_at;
  request.hinted_from = one_run.data_start;
  request.budget = budget;
  request.stop = std::move(stop);
  return request;
}

}  // namespace

std::uint64_t JpegKeptLength(const ClusterGeometry& geometry, const ScanDataMap& map, std::uint64_t start,
                             const JpegCheck& one_run, const PieceSearchBudget& budget) {
  const ContinuationHint hint = [&map](std::uint64_t offset) { return map.Looks(offset); };
  return KeptLength(geometry, hint, JpegRequest(start, UINT64_MAX, one_run, budget, {}));
}

JpegRebuild RebuildJpeg(const ClusterIndex& index, Source& medium, std::span<const std::uint64_t> candidates,
                        const ScanDataMap& map, std::uint64_t start, std::uint64_t limit, const JpegCheck& one_run,
                        const PieceSearchBudget& budget, std::stop_token stop) {
  const ContinuationHint hint = [&map](std::uint64_t offset) { return map.Looks(offset); };
  return RebuildJpeg(index, medium, candidates, hint, start, limit, one_run, budget, std::move(stop));
}

JpegRebuild RebuildJpeg(const ClusterIndex& index, Source& medium, std::span<const std::uint64_t> candidates,
                        const ContinuationHint& hint, std::uint64_t start, std::uint64_t limit,
                        const JpegCheck& one_run, const PieceSearchBudget& budget, std::stop_token stop) {
  JpegRebuild rebuild;
  JpegCheckLimits limits;
  limits.max_bytes = limit;
  const LayoutChecker check = [&](std::span<const MediumRun> pieces) -> LayoutCheck {
    const JpegCheck decoded = CheckJpegPieces(medium, pieces, limits);
    switch (decoded.outcome) {
      case JpegOutcome::kClean:
        rebuild.check = decoded;
        return {LayoutCheck::Outcome::kComplete, decoded.clean_bytes};
      case JpegOutcome::kBroken: {
        PieceReader reader(medium, pieces);
        return {LayoutCheck::Outcome::kBreaks, decoded.fault_at, EndMarkerAt(reader, decoded.fault_at)};
      }
      case JpegOutcome::kUnreadable:
        break;
    }
    return {};
  };
  rebuild.search =
      FindPieces(index, candidates, check, hint, JpegRequest(start, limit, one_run, budget, std::move(stop)));
  if (rebuild.search.complete) {
    rebuild.complete = true;
    rebuild.runs = rebuild.search.runs;
    rebuild.length = rebuild.check.clean_bytes;
  }
  return rebuild;
}

}  // namespace pellora
