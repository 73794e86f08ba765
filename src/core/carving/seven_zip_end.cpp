// The end of a 7z archive: its start header, checked by its CRC, gives where the archive's own
// header lies and how long it is; that header, checked by its CRC too, is the archive's last part.

#include <zlib.h>

#include "carving/end_finder.hpp"

namespace pellora {

namespace {

constexpr std::string_view kSevenZipMagic = "7z\xBC\xAF\x27\x1C";
constexpr std::uint64_t kStartHeaderBytes = 32;

std::uint32_t Crc32(std::uint32_t crc, std::span<const std::byte> bytes) {
  return static_cast<std::uint32_t>(
      crc32(crc, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

}  // namespace

bool LooksLikeSevenZip(std::span<const std::byte> head) { return StartsWith(head, kSevenZipMagic); }

FileEnd FindSevenZipEnd(FileBytes& bytes) {
  const std::span<const std::byte> start = bytes.Span(0, kStartHeaderBytes);
  if (start.empty() || !StartsWith(start, kSevenZipMagic)) return std::nullopt;
  const auto stored = bytes.Le32(8);
  const auto offset = bytes.Le64(12);
  const auto size = bytes.Le64(20);
  const auto header_crc = bytes.Le32(28);
  if (!stored || !offset || !size || !header_crc) return std::nullopt;
  if (Crc32(0, bytes.Span(12, 20)) != *stored) return std::nullopt;
  if (*offset > bytes.Limit() || !bytes.Contains(kStartHeaderBytes + *offset, *size)) return std::nullopt;
  const std::uint64_t header = kStartHeaderBytes + *offset;
  const std::uint64_t end = header + *size;
  std::uint32_t crc = 0;
  if (!bytes.Visit(header, end, [&](std::span<const std::byte> view) { crc = Crc32(crc, view); })) return std::nullopt;
  if (crc != *header_crc) return std::nullopt;
  return end;
}

}  // namespace pellora
