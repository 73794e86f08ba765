// The end of a PNG: its chunks, length by length, to the IEND chunk and its CRC.

#include "carving/end_finder.hpp"

namespace pellora {

namespace {

constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1A\n";
constexpr std::uint32_t kMaxChunkLength = 0x7FFFFFFF;
constexpr int kMaxPngChunks = 1 << 20;

bool IsChunkType(std::span<const std::byte> type) {
  for (const std::byte b : type) {
    const auto c = std::to_integer<unsigned char>(b);
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
  }
  return true;
}

}  // namespace

bool LooksLikePng(std::span<const std::byte> head) { return StartsWith(head, kPngSignature); }

FileEnd FindPngEnd(FileBytes& bytes) {
  if (!bytes.Equals(0, kPngSignature)) return std::nullopt;
  std::uint64_t at = kPngSignature.size();
  for (int chunks = 0; chunks < kMaxPngChunks; ++chunks) {
    const auto length = bytes.Be32(at);
    const std::span<const std::byte> type = bytes.Span(at + 4, 4);
    if (!length || *length > kMaxChunkLength || type.empty() || !IsChunkType(type)) return std::nullopt;
    const bool last = bytes.Equals(at + 4, "IEND");
    const std::uint64_t next = at + 12 + *length;  // length, type, data, CRC
    if (!bytes.Contains(0, next)) return std::nullopt;
    if (last) return next;
    at = next;
  }
  return std::nullopt;
}

}  // namespace pellora
