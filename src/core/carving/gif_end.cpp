// The end of a GIF: the screen descriptor and colour table, then extension and image blocks with
// their sub-blocks, to the trailer byte.

#include "carving/end_finder.hpp"

namespace pellora {

namespace {

constexpr std::uint8_t kExtension = 0x21;
constexpr std::uint8_t kImage = 0x2C;
constexpr std::uint8_t kTrailer = 0x3B;
constexpr int kMaxBlocks = 1 << 22;

std::uint64_t ColourTableBytes(std::uint8_t flags) { return (flags & 0x80) != 0 ? 3ull << ((flags & 0x07) + 1) : 0; }

// Past a run of sub-blocks (a size byte and that many bytes, ended by a size of 0).
std::optional<std::uint64_t> SkipSubBlocks(FileBytes& bytes, std::uint64_t at) {
  for (;;) {
    const std::span<const std::byte> view = bytes.Upto(at);
    if (view.empty()) return std::nullopt;
    std::size_t i = 0;
    // Walk the sub-blocks that lie whole in this view without asking for each byte.
    while (i < view.size()) {
      const auto size = std::to_integer<std::size_t>(view[i]);
      if (size == 0) return at + i + 1;
      i += 1 + size;
    }
    at += i;
  }
}

}  // namespace

bool LooksLikeGif(std::span<const std::byte> head) { return StartsWith(head, "GIF87a") || StartsWith(head, "GIF89a"); }

FileEnd FindGifEnd(FileBytes& bytes) {
  if (!bytes.Equals(0, "GIF87a") && !bytes.Equals(0, "GIF89a")) return std::nullopt;
  const auto screen_flags = bytes.U8(10);
  if (!screen_flags) return std::nullopt;
  std::uint64_t at = 13 + ColourTableBytes(*screen_flags);
  bool image = false;
  for (int blocks = 0; blocks < kMaxBlocks; ++blocks) {
    const auto introducer = bytes.U8(at);
    if (!introducer) return std::nullopt;
    if (*introducer == kTrailer) return image ? std::optional<std::uint64_t>(at + 1) : std::nullopt;
    std::optional<std::uint64_t> next;
    if (*introducer == kExtension) {
      if (!bytes.U8(at + 1)) return std::nullopt;
      next = SkipSubBlocks(bytes, at + 2);
    } else if (*introducer == kImage) {
      const auto flags = bytes.U8(at + 9);
      if (!flags) return std::nullopt;
      const std::uint64_t data = at + 10 + ColourTableBytes(*flags);
      const auto code_size = bytes.U8(data);
      if (!code_size || *code_size < 2 || *code_size > 12) return std::nullopt;
      image = true;
      next = SkipSubBlocks(bytes, data + 1);
    } else {
      return std::nullopt;
    }
    if (!next) return std::nullopt;
    at = *next;
  }
  return std::nullopt;
}

}  // namespace pellora
