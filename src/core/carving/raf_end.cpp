// The end of a Fujifilm RAF: the furthest of the JPEG preview, the CFA header and the CFA data
// whose offsets and lengths its header lists.

#include "carving/end_finder.hpp"

namespace pellora {

namespace {

constexpr std::string_view kRafMagic = "FUJIFILMCCD-RAW ";
constexpr std::uint64_t kDirectory = 84;  // three pairs of big-endian offset and length

}  // namespace

bool LooksLikeRaf(std::span<const std::byte> head) { return StartsWith(head, kRafMagic); }

FileEnd FindRafEnd(FileBytes& bytes) {
  if (!bytes.Equals(0, kRafMagic)) return std::nullopt;
  std::uint64_t end = kDirectory + 24;
  for (int i = 0; i < 3; ++i) {
    const auto offset = bytes.Be32(kDirectory + 8ull * i);
    const auto length = bytes.Be32(kDirectory + 8ull * i + 4);
    if (!offset || !length || *length == 0 || *offset < kDirectory + 24) return std::nullopt;
    if (!bytes.Contains(*offset, *length)) return std::nullopt;
    end = std::max<std::uint64_t>(end, std::uint64_t{*offset} + *length);
  }
  // The first pair is the preview: a JPEG of its own.
  const auto preview = bytes.Be32(kDirectory);
  if (bytes.U8(*preview) != 0xFF || bytes.U8(*preview + 1) != 0xD8) return std::nullopt;
  return end;
}

}  // namespace pellora
