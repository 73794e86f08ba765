// The end of a RIFF file (WAV, AVI, WebP, ...): the size of its RIFF chunk, checked by walking the
// chunks inside it; the AVIX chunks of a large AVI that follow it; the 64-bit sizes of RF64 and
// BW64 in their ds64 chunk.

#include "carving/end_finder.hpp"

namespace pellora {

namespace {

constexpr int kMaxChunks = 1 << 20;
constexpr int kMaxRiffChunks = 4096;  // an OpenDML AVI adds one per gigabyte
constexpr std::uint32_t kSizeInDs64 = 0xFFFFFFFF;

bool IsFourCc(std::span<const std::byte> id) {
  if (id.size() != 4) return false;
  for (const std::byte b : id) {
    const auto c = std::to_integer<unsigned char>(b);
    if (c < 0x20 || c > 0x7E) return false;
  }
  return true;
}

// Walks the chunks of [from, to); true when they fill it exactly (a missing pad byte after the
// last one is forgiven). data_size stands in for a "data" chunk whose size is in ds64.
bool ChunksFill(FileBytes& bytes, std::uint64_t from, std::uint64_t to, std::optional<std::uint64_t> data_size) {
  std::uint64_t at = from;
  for (int chunks = 0; chunks < kMaxChunks; ++chunks) {
    if (at == to || at == to + 1) return true;
    if (at > to || to - at < 8) return false;
    const std::span<const std::byte> id = bytes.Span(at, 4);
    if (!IsFourCc(id)) return false;
    const bool data = bytes.Equals(at, "data");
    const auto size32 = bytes.Le32(at + 4);
    if (!size32) return false;
    std::uint64_t size = *size32;
    if (size == kSizeInDs64 && data && data_size) size = *data_size;
    if (size > to - at - 8) return false;
    at += 8 + size + (size & 1);
  }
  return false;
}

}  // namespace

bool LooksLikeRiff(std::span<const std::byte> head) {
  return (StartsWith(head, "RIFF") || StartsWith(head, "RF64") || StartsWith(head, "BW64")) && head.size() >= 12 &&
         IsFourCc(head.subspan(8, 4));
}

FileEnd FindRiffEnd(FileBytes& bytes) {
  if (bytes.Equals(0, "RF64") || bytes.Equals(0, "BW64")) {
    // A 64-bit WAV: the real sizes are in the ds64 chunk that comes first.
    if (bytes.Le32(4) != kSizeInDs64 || !bytes.Equals(12, "ds64")) return std::nullopt;
    const auto ds64_size = bytes.Le32(16);
    const auto riff_size = bytes.Le64(20);
    const auto data_size = bytes.Le64(28);
    if (!ds64_size || *ds64_size < 24 || !riff_size || !data_size) return std::nullopt;
    if (*riff_size > bytes.Limit() || !bytes.Contains(0, 8 + *riff_size)) return std::nullopt;
    const std::uint64_t end = 8 + *riff_size;
    if (!ChunksFill(bytes, 12, end, *data_size)) return std::nullopt;
    return end;
  }
  if (!bytes.Equals(0, "RIFF")) return std::nullopt;
  std::uint64_t at = 0;
  for (int riffs = 0; riffs < kMaxRiffChunks; ++riffs) {
    const auto size = bytes.Le32(at + 4);
    // 0 and the maximum are what a writer leaves when it could not come back to fill the size in.
    if (!size || *size < 4 || *size == kSizeInDs64) return std::nullopt;
    const std::uint64_t end = at + 8 + *size;
    if (!bytes.Contains(0, end)) return std::nullopt;
    if (!ChunksFill(bytes, at + 12, end, std::nullopt)) return std::nullopt;
    const std::uint64_t next = end + (*size & 1);
    // An AVI over a gigabyte goes on in RIFF chunks of form AVIX.
    if (bytes.Equals(0, "RIFF") && bytes.Equals(8, "AVI ") && bytes.Equals(next, "RIFF") &&
        bytes.Equals(next + 8, "AVIX")) {
      at = next;
      continue;
    }
    return end;
  }
  return std::nullopt;
}

}  // namespace pellora
