// The end of a RAR archive: its blocks, each header checked by its CRC, walked by their header and
// data sizes to the end-of-archive block (RAR 5 and the RAR 1.5 to 4 layout).

#include <zlib.h>

#include "carving/end_finder.hpp"

namespace pellora {

namespace {

constexpr std::string_view kRar5Magic = std::string_view("Rar!\x1A\x07\x01\x00", 8);
constexpr std::string_view kRar4Magic = std::string_view("Rar!\x1A\x07\x00", 7);
constexpr int kMaxRarBlocks = 1 << 22;
constexpr std::uint64_t kMaxRar5Header = 2 * 1024 * 1024;

std::uint32_t Crc32(std::span<const std::byte> bytes) {
  return static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// A RAR 5 number: 7 bits a byte, low bits first, the top bit saying another byte follows.
std::optional<std::pair<std::uint64_t, std::uint64_t>> ReadVint(FileBytes& bytes, std::uint64_t at) {
  std::uint64_t value = 0;
  for (std::uint64_t i = 0; i < 10; ++i) {
    const auto byte = bytes.U8(at + i);
    if (!byte) return std::nullopt;
    if (i == 9 && *byte > 1) return std::nullopt;  // past 64 bits
    value |= std::uint64_t{*byte & 0x7Fu} << (7 * i);
    if ((*byte & 0x80) == 0) return std::pair{value, i + 1};
  }
  return std::nullopt;
}

FileEnd FindRar5End(FileBytes& bytes) {
  std::uint64_t at = kRar5Magic.size();
  for (int blocks = 0; blocks < kMaxRarBlocks; ++blocks) {
    const auto crc = bytes.Le32(at);
    const auto header_size = ReadVint(bytes, at + 4);
    if (!crc || !header_size || header_size->first == 0 || header_size->first > kMaxRar5Header) return std::nullopt;
    const std::uint64_t header = at + 4 + header_size->second;  // the type field
    const std::span<const std::byte> checked =
        bytes.Span(at + 4, static_cast<std::size_t>(header_size->second + header_size->first));
    if (checked.empty() || Crc32(checked) != *crc) return std::nullopt;
    const auto type = ReadVint(bytes, header);
    if (!type) return std::nullopt;
    const auto flags = ReadVint(bytes, header + type->second);
    if (!flags) return std::nullopt;
    std::uint64_t field = header + type->second + flags->second;
    if ((flags->first & 0x01) != 0) {  // an extra area: its size comes first
      const auto extra = ReadVint(bytes, field);
      if (!extra) return std::nullopt;
      field += extra->second;
    }
    std::uint64_t data = 0;
    if ((flags->first & 0x02) != 0) {
      const auto data_size = ReadVint(bytes, field);
      if (!data_size) return std::nullopt;
      data = data_size->first;
    }
    const std::uint64_t block_end = header + header_size->first;
    if (type->first == 5) return block_end;  // end of archive
    if (!bytes.Contains(block_end, data)) return std::nullopt;
    at = block_end + data;
  }
  return std::nullopt;
}

FileEnd FindRar4End(FileBytes& bytes) {
  std::uint64_t at = kRar4Magic.size();
  for (int blocks = 0; blocks < kMaxRarBlocks; ++blocks) {
    const auto crc = bytes.Le16(at);
    const auto type = bytes.U8(at + 2);
    const auto flags = bytes.Le16(at + 3);
    const auto size = bytes.Le16(at + 5);
    if (!crc || !type || !flags || !size || *size < 7) return std::nullopt;
    const std::span<const std::byte> header = bytes.Span(at + 2, *size - 2u);
    if (header.empty() || (Crc32(header) & 0xFFFF) != *crc) return std::nullopt;
    std::uint64_t data = 0;
    if ((*flags & 0x8000) != 0) {
      const auto added = bytes.Le32(at + 7);
      if (!added) return std::nullopt;
      data = *added;
      if (*type == 0x74 && (*flags & 0x0100) != 0) {  // a file over 4 GiB: the high half of its size
        const auto high = bytes.Le32(at + 32);
        if (!high || *size < 36) return std::nullopt;
        data |= std::uint64_t{*high} << 32;
      }
    }
    const std::uint64_t block_end = at + *size;
    if (*type == 0x7B) return block_end;  // end of archive
    if (*type < 0x72 || *type > 0x7B || !bytes.Contains(block_end, data)) return std::nullopt;
    at = block_end + data;
  }
  return std::nullopt;
}

}  // namespace

bool LooksLikeRar(std::span<const std::byte> head) {
  return StartsWith(head, kRar5Magic) || StartsWith(head, kRar4Magic);
}

FileEnd FindRarEnd(FileBytes& bytes) {
  if (bytes.Equals(0, kRar5Magic)) return FindRar5End(bytes);
  if (bytes.Equals(0, kRar4Magic)) return FindRar4End(bytes);
  return std::nullopt;
}

}  // namespace pellora
