#include "rebuild/mp4_checker.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace pellora {

namespace {

constexpr std::string_view kMetadataOpening = "DEVC";

std::uint64_t BigEndianValue(std::span<const std::byte> bytes) {
  std::uint64_t value = 0;
  for (const std::byte b : bytes) value = (value << 8) | std::to_integer<std::uint64_t>(b);
  return value;
}

// Payload bytes a cluster must hold before their spread of values speaks, and the least spread (in
// bits a byte) that coded video has: far below what an entropy coder leaves.
constexpr std::uint64_t kMinPayloadForEntropy = 4096;
constexpr double kMinPayloadEntropy = 5.0;
constexpr std::uint64_t kEntropySampleBytes = 8192;
// Every fourth byte is counted: the spread shows as well, and counting was a third of a rebuild's
// instructions on small clusters.
constexpr std::size_t kEntropyStride = 4;

// Bits a byte of the counted bytes: log2(total) - sum(c log2 c) / total, the c log2 c taken from
// a table (this runs for every cluster weighed: a log2 per value cost more than the scan).
double Entropy(const std::array<std::uint32_t, 256>& counts, std::uint64_t total) {
  static const std::vector<double> c_log_c = [] {
    std::vector<double> table(kEntropySampleBytes + 1, 0.0);
    for (std::size_t c = 2; c < table.size(); ++c)
      table[c] = static_cast<double>(c) * std::log2(static_cast<double>(c));
    return table;
  }();
  if (total == 0 || total > kEntropySampleBytes) return 0;
  double sum = 0;
  for (const std::uint32_t count : counts) sum += c_log_c[count];
  return std::log2(static_cast<double>(total)) - sum / static_cast<double>(total);
}

NalCodec CodecOf(TrackKind kind) { return kind == TrackKind::kH265 ? NalCodec::kH265 : NalCodec::kH264; }

// What a header that passes says beyond the length: the forbidden bit and the type (H.264), and
// the layer and temporal id too (H.265).
double HeaderBits(NalCodec codec) { return codec == NalCodec::kH264 ? 2.0 : 6.0; }

}  // namespace

void Mp4Checker::Prepare(std::uint64_t file_cluster, PlacedBytes& placed) {
  begin_ = file_cluster * cluster_bytes_;
  end_ = std::min<std::uint64_t>(begin_ + cluster_bytes_, file_.length);
  chains_.clear();
  payloads_.clear();
  const std::vector<MediaPiece>& pieces = file_.media.pieces;
  // Pieces do not overlap, so their ends rise with their offsets.
  auto piece = std::partition_point(pieces.begin(), pieces.end(),
                                    [&](const MediaPiece& p) { return p.offset + p.size <= begin_; });
  for (; piece != pieces.end() && piece->offset < end_; ++piece) {
    const TrackKind kind = file_.movie->tracks[piece->track].kind;
    if (kind == TrackKind::kH264 || kind == TrackKind::kH265) PrepareSample(*piece, placed);
  }
}

// Follows the sample's NAL units through the bytes placed before the cluster, to the first length
// field that reaches into it.
void Mp4Checker::PrepareSample(const MediaPiece& piece, PlacedBytes& placed) {
  const TrackTables& track = file_.movie->tracks[piece.track];
  const NalCodec codec = CodecOf(track.kind);
  const std::uint64_t nal_length = track.nal_length;
  const std::uint64_t header = NalHeaderBytes(codec);
  const std::uint64_t end = piece.offset + piece.size;
  for (std::uint64_t pos = piece.offset; pos < end && pos < end_;) {
    if (pos + nal_length + header > begin_) {
      Chain chain{pos, end, {}, static_cast<std::uint8_t>(nal_length), codec};
      if (pos < begin_) {
        const std::span<const std::byte> prefix = placed.Bytes(pos, static_cast<std::size_t>(begin_ - pos));
        if (prefix.empty()) return;
        chain.prefix.assign(prefix.begin(), prefix.end());
      }
      chains_.push_back(std::move(chain));
      return;
    }
    const std::span<const std::byte> field = placed.Bytes(pos, static_cast<std::size_t>(nal_length + header));
    if (field.empty()) return;
    const std::uint64_t length = BigEndianValue(field.first(nal_length));
    // What lies before no longer holds together (a guess went wrong): nothing to check here.
    if (length < header || length > end - pos - nal_length || !ValidNalHeader(codec, field.subspan(nal_length))) return;
    const std::uint64_t payload = pos + nal_length + header;
    const std::uint64_t next = pos + nal_length + length;
    if (next > begin_ && payload < end_) payloads_.push_back({std::max(payload, begin_), std::min(next, end_)});
    pos = next;
  }
}

std::span<const std::byte> Mp4Checker::FieldBytes(const Chain& chain, std::uint64_t pos, std::size_t count,
                                                  CandidateCluster& candidate) {
  if (pos >= begin_) return candidate.Bytes(static_cast<std::size_t>(pos - begin_), count);
  // Only a chain's first field begins before the cluster; its first bytes are the prefix.
  const auto before = static_cast<std::size_t>(begin_ - pos);
  if (pos != chain.pos || before > count || chain.prefix.size() != before) return {};
  field_.assign(chain.prefix.begin(), chain.prefix.end());
  const std::span<const std::byte> rest = candidate.Bytes(0, count - before);
  if (rest.size() != count - before) return {};
  field_.insert(field_.end(), rest.begin(), rest.end());
  return field_;
}

bool Mp4Checker::PayloadsClean(const std::vector<Span>& spans, CandidateCluster& candidate) {
  std::array<std::uint32_t, 256> counts{};
  std::uint64_t seen = 0;   // payload bytes looked over for the spread
  std::uint64_t total = 0;  // of which counted
  for (const Span& span : spans) {
    NalPayloadScan scan;
    for (std::uint64_t at = span.begin; at < span.end;) {
      const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(span.end - at, MediumBytes::kBlockBytes));
      const std::span<const std::byte> bytes = candidate.Bytes(static_cast<std::size_t>(at - begin_), piece);
      if (bytes.size() != piece) return true;  // unreadable: nothing against it
      if (!scan.Feed(bytes)) return false;
      // The spread of values settles within a few KiB: no need to count every byte.
      if (seen < kEntropySampleBytes) {
        const std::size_t look = std::min<std::size_t>(piece, kEntropySampleBytes - seen);
        for (std::size_t i = 0; i < look; i += kEntropyStride, ++total)
          ++counts[std::to_integer<std::size_t>(bytes[i])];
        seen += look;
      }
      at += piece;
    }
  }
  // Entropy-coded slices are close to random bytes; text, a log or a table written between a
  // camera's clusters is far from it.
  return seen < kMinPayloadForEntropy || Entropy(counts, total) >= kMinPayloadEntropy;
}

ClusterJudgement Mp4Checker::Test(CandidateCluster& candidate) {
  double bits = 0;
  // Bytes known in advance: the movie box's header after the media data, a metadata sample's
  // opening.
  const auto literal = [&](std::uint64_t offset, std::span<const std::byte> expected) {
    const std::uint64_t from = std::max(offset, begin_);
    const std::uint64_t to = std::min(offset + expected.size(), end_);
    if (from >= to) return true;
    const auto count = static_cast<std::size_t>(to - from);
    const std::span<const std::byte> got = candidate.Bytes(static_cast<std::size_t>(from - begin_), count);
    if (got.size() != count) return true;
    if (std::memcmp(got.data(), expected.data() + (from - offset), count) != 0) return false;
    bits += 8.0 * static_cast<double>(count);
    return true;
  };
  for (const auto& [offset, bytes] : file_.literals)
    if (!literal(offset, bytes)) return {ClusterFit::kBreaks};
  const std::vector<MediaPiece>& pieces = file_.media.pieces;
  auto piece = std::partition_point(pieces.begin(), pieces.end(),
                                    [&](const MediaPiece& p) { return p.offset + p.size <= begin_; });
  for (; piece != pieces.end() && piece->offset < end_; ++piece) {
    if (file_.movie->tracks[piece->track].kind != TrackKind::kMetadata) continue;
    if (!literal(piece->offset, std::as_bytes(std::span(kMetadataOpening)))) return {ClusterFit::kBreaks};
  }

  std::vector<Span> payloads = payloads_;
  for (const Chain& chain : chains_) {
    const std::uint64_t header = NalHeaderBytes(chain.codec);
    for (std::uint64_t pos = chain.pos; pos < chain.end && pos < end_;) {
      const std::size_t need = chain.nal_length + static_cast<std::size_t>(header);
      // A field that runs on into the next cluster is judged there.
      if (pos + need > end_) break;
      const std::span<const std::byte> field = FieldBytes(chain, pos, need, candidate);
      if (field.size() != need) break;
      const std::uint64_t length = BigEndianValue(field.first(chain.nal_length));
      const std::uint64_t remaining = chain.end - pos - chain.nal_length;
      if (length < header || length > remaining || !ValidNalHeader(chain.codec, field.subspan(chain.nal_length)))
        return {ClusterFit::kBreaks};
      bits += 8.0 * chain.nal_length - std::log2(static_cast<double>(remaining) + 1.0) + HeaderBits(chain.codec);
      const std::uint64_t payload = pos + chain.nal_length + header;
      const std::uint64_t next = pos + chain.nal_length + length;
      if (payload < end_ && next > begin_) payloads.push_back({std::max(payload, begin_), std::min(next, end_)});
      pos = next;
    }
  }
  if (bits >= kFitBits) return {ClusterFit::kFits, bits};
  // Not enough here to say yes: the payload bytes can still say no.
  if (!PayloadsClean(payloads, candidate)) return {ClusterFit::kBreaks};
  return {ClusterFit::kSilent, std::max(bits, 0.0)};
}

}  // namespace pellora
