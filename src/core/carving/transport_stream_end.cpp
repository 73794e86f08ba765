// The end of an MPEG transport stream (TS, and MTS/M2TS with a 4-byte time code before each
// packet): packets of 188 or 192 bytes for as long as each carries the sync byte and one of the
// stream's own packet ids, those its program tables announce.

#include <bitset>

#include "carving/end_finder.hpp"

namespace pellora {

namespace {

constexpr std::uint8_t kSync = 0x47;
constexpr std::size_t kPacket = 188;
constexpr std::size_t kTimeCode = 4;
constexpr std::uint16_t kPatPid = 0x0000;
constexpr std::uint16_t kNullPid = 0x1FFF;
constexpr std::uint16_t kLastTablePid = 0x001F;  // PAT, CAT, NIT, SDT, EIT, ... below it

class PacketWalk {
 public:
  PacketWalk() {
    for (std::uint16_t pid = 0; pid <= kLastTablePid; ++pid) allowed_.set(pid);
    allowed_.set(kNullPid);
  }

  // False when the packet ends the stream.
  bool Take(const std::uint8_t* packet) {
    if (packet[0] != kSync) return false;
    const std::uint16_t pid = static_cast<std::uint16_t>(((packet[1] & 0x1F) << 8) | packet[2]);
    if (!allowed_.test(pid)) return false;
    const bool unit_start = (packet[1] & 0x40) != 0;
    if (unit_start && (pid == kPatPid || maps_.test(pid))) ReadTable(packet, pid);
    return true;
  }

  bool SawProgramMap() const { return program_map_read_; }

 private:
  // A program table that fits in its packet: the PAT names the program maps, a program map the
  // streams of its program.
  void ReadTable(const std::uint8_t* packet, std::uint16_t pid) {
    std::size_t at = 4;
    const unsigned adaptation = (packet[3] >> 4) & 0x3;
    if ((adaptation & 0x1) == 0) return;  // no payload
    if ((adaptation & 0x2) != 0) at += 1 + packet[4];
    if (at >= kPacket) return;
    at += 1 + packet[at];  // pointer field
    if (at + 3 > kPacket) return;
    const std::uint8_t table = packet[at];
    const std::size_t length = static_cast<std::size_t>(((packet[at + 1] & 0x0F) << 8) | packet[at + 2]);
    const std::size_t end = at + 3 + length;  // includes the 4-byte CRC
    if (end > kPacket || length < 9) return;
    if (pid == kPatPid && table == 0x00) {
      for (std::size_t entry = at + 8; entry + 4 <= end - 4; entry += 4) {
        const std::uint16_t map = static_cast<std::uint16_t>(((packet[entry + 2] & 0x1F) << 8) | packet[entry + 3]);
        maps_.set(map);
        allowed_.set(map);
      }
    } else if (table == 0x02 && length >= 13) {
      allowed_.set(static_cast<std::uint16_t>(((packet[at + 8] & 0x1F) << 8) | packet[at + 9]));  // PCR
      const std::size_t info = static_cast<std::size_t>(((packet[at + 10] & 0x0F) << 8) | packet[at + 11]);
      for (std::size_t entry = at + 12 + info; entry + 5 <= end - 4;) {
        allowed_.set(static_cast<std::uint16_t>(((packet[entry + 1] & 0x1F) << 8) | packet[entry + 2]));
        entry += 5 + static_cast<std::size_t>(((packet[entry + 3] & 0x0F) << 8) | packet[entry + 4]);
      }
      program_map_read_ = true;
    }
  }

  std::bitset<8192> allowed_;
  std::bitset<8192> maps_;
  bool program_map_read_ = false;
};

bool SyncsEvery(std::span<const std::byte> head, std::size_t first, std::size_t stride) {
  for (int i = 0; i < 3; ++i) {
    const std::size_t at = first + static_cast<std::size_t>(i) * stride;
    if (at >= head.size() || std::to_integer<std::uint8_t>(head[at]) != kSync) return false;
  }
  return true;
}

}  // namespace

bool LooksLikeTransportStream(std::span<const std::byte> head) {
  return SyncsEvery(head, 0, kPacket) || SyncsEvery(head, kTimeCode, kPacket + kTimeCode);
}

FileEnd FindTransportStreamEnd(FileBytes& bytes) {
  const std::span<const std::byte> head = bytes.Upto(0, 512);
  std::size_t prefix = 0;
  if (!SyncsEvery(head, 0, kPacket)) {
    if (!SyncsEvery(head, kTimeCode, kPacket + kTimeCode)) return std::nullopt;
    prefix = kTimeCode;
  }
  const std::size_t stride = kPacket + prefix;
  PacketWalk walk;
  std::uint64_t at = 0;
  for (;;) {
    const std::span<const std::byte> view = bytes.Upto(at);
    if (view.size() < stride) break;
    const auto* data = reinterpret_cast<const std::uint8_t*>(view.data());
    std::size_t i = 0;
    for (; i + stride <= view.size(); i += stride)
      if (!walk.Take(data + i + prefix)) return walk.SawProgramMap() ? std::optional(at + i) : std::nullopt;
    at += i;
  }
  // The packets ran to the limit (or a partial packet before it): where they would have gone on
  // is not known.
  return std::nullopt;
}

}  // namespace pellora
