/*
 * Reads big-endian fields and box headers from bytes taken off a disk, giving nothing when a field
 * or a box would pass the end of the bytes. BoxAt parses one header in its three size forms;
 * FindChild walks sibling boxes with it, each starting where the one before ends.
 */
#include "rebuild/iso_boxes.hpp"

#include "common/byte_reader.hpp"

namespace pellora {

namespace {

// The field when the bytes hold it: box sizes and counts come from a disk and are never trusted.
template <typename T>
std::optional<T> BigEndian(std::span<const std::byte> bytes, std::uint64_t offset) {
  if (!Fits(bytes, offset, sizeof(T))) return std::nullopt;
  return ReadBe<T>(bytes, offset);
}

}  // namespace

std::optional<std::uint8_t> BoxBe8(std::span<const std::byte> b, std::uint64_t o) {
  return BigEndian<std::uint8_t>(b, o);
}
std::optional<std::uint16_t> BoxBe16(std::span<const std::byte> b, std::uint64_t o) {
  return BigEndian<std::uint16_t>(b, o);
}
std::optional<std::uint32_t> BoxBe32(std::span<const std::byte> b, std::uint64_t o) {
  return BigEndian<std::uint32_t>(b, o);
}
std::optional<std::uint64_t> BoxBe64(std::span<const std::byte> b, std::uint64_t o) {
  return BigEndian<std::uint64_t>(b, o);
}

std::optional<IsoBox> BoxAt(std::span<const std::byte> bytes, std::uint64_t offset) {
  const auto size32 = BoxBe32(bytes, offset);
  const auto type = BoxBe32(bytes, offset + 4);
  if (!size32 || !type) return std::nullopt;
  IsoBox box;
  box.type = *type;
  box.offset = offset;
  // Cannot underflow: the type read at offset + 4 succeeded, so offset lies inside the bytes.
  const std::uint64_t room = bytes.size() - offset;
  // A size field of 1 means a 64-bit size follows the type, making the header 16 bytes.
  if (*size32 == 1) {
    const auto size64 = BoxBe64(bytes, offset + 8);
    if (!size64) return std::nullopt;
    box.header = 16;
    box.size = *size64;
  } else if (*size32 == 0) {
    box.size = room;
  } else {
    box.size = *size32;
  }
  // Refuses sizes below the header, such as 4 with an 8-byte header, and boxes that run past the
  // bytes.
  if (box.size < box.header || box.size > room) return std::nullopt;
  return box;
}

std::optional<IsoBox> FindChild(std::span<const std::byte> payload, std::uint32_t type) {
  for (std::uint64_t at = 0; at < payload.size();) {
    const auto box = BoxAt(payload, at);
    if (!box) return std::nullopt;
    if (box->type == type) return box;
    // Each box is at least its header long, so the walk always moves forward and ends.
    at = box->End();
  }
  return std::nullopt;
}

}  // namespace pellora
