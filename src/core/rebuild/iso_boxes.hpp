// The boxes of ISO media files (MP4, MOV, 3GP): big-endian fields read over bytes from a disk,
// every size checked against what holds it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace pellora {

// Big-endian fields of a box; nullopt past the end of the bytes.
std::optional<std::uint8_t> BoxBe8(std::span<const std::byte> bytes, std::uint64_t offset);
std::optional<std::uint16_t> BoxBe16(std::span<const std::byte> bytes, std::uint64_t offset);
std::optional<std::uint32_t> BoxBe32(std::span<const std::byte> bytes, std::uint64_t offset);
std::optional<std::uint64_t> BoxBe64(std::span<const std::byte> bytes, std::uint64_t offset);

// A box inside some bytes: where its header begins, how long the header is, its whole size.
struct IsoBox {
  std::uint32_t type = 0;
  std::uint64_t offset = 0;
  std::uint32_t header = 8;  // 16 with a 64-bit size
  std::uint64_t size = 0;

  std::uint64_t End() const { return offset + size; }
  std::span<const std::byte> Payload(std::span<const std::byte> bytes) const {
    return bytes.subspan(offset + header, size - header);
  }
};

// The box at offset, when its header is there and it fits in the bytes; a size of 0 ("to the
// end") takes the rest of them.
std::optional<IsoBox> BoxAt(std::span<const std::byte> bytes, std::uint64_t offset);

// The first child of this type among the boxes that fill payload, one after the other.
std::optional<IsoBox> FindChild(std::span<const std::byte> payload, std::uint32_t type);

}  // namespace pellora
