#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <type_traits>
#include <vector>

#include "storage/source.hpp"

namespace pellora {

// Receives a file's bytes in order; write returns false to stop (skip, stop, or a failed write).
// Sectors of the medium that cannot be read reach it as zeros, and `unreadable` (when set) hears
// how many bytes of what it was handed stand for such sectors. `from` (when set) hears where on
// the device the bytes it is about to be handed lie.
struct ContentSink {
  std::function<bool(std::span<const std::byte> bytes)> write;
  std::function<void(std::uint64_t bytes)> unreadable;
  // Asked between the sector-by-sector reads after a failed read (each may take long on a card
  // that hangs): false ends the copy as a stop.
  std::function<bool()> going;
  std::function<void(std::uint64_t device_offset, std::uint64_t length)> from;

  ContentSink() = default;
  template <typename Write>
  requires std::is_invocable_r_v<bool, Write, std::span<const std::byte>> ContentSink(Write w)
      : write(std::move(w)) {}  // NOLINT: a plain writer is a sink
  ContentSink(std::function<bool(std::span<const std::byte>)> w, std::function<void(std::uint64_t)> u)
      : write(std::move(w)), unreadable(std::move(u)) {}

  bool operator()(std::span<const std::byte> bytes) const { return write(bytes); }
  void Unreadable(std::uint64_t bytes) const {
    if (unreadable) unreadable(bytes);
  }
  bool Going() const { return !going || going(); }
  void From(std::uint64_t device_offset, std::uint64_t length) const {
    if (from) from(device_offset, length);
  }
};

enum class CopyEnd {
  kComplete,
  kStopped,
  kReadFailed,
  kShort,  // the file's known places end before its size does (a chain that loops)
};

// Hands the bytes [offset, offset + length) of the device to the sink in reads of up to 1 MiB. A
// sector that cannot be read is handed over as zeros (and told to the sink) and the copy goes on
// after it, so every readable byte keeps its place. The copy ends early only when the medium is
// gone or ends before the extent does. No read starts beyond read_limit_bytes. buffer is working
// space kept by the caller across extents.
CopyEnd CopyExtent(Source& device, std::uint64_t offset, std::uint64_t length, std::uint64_t read_limit_bytes,
                   std::vector<std::byte>& buffer, const ContentSink& sink);

// Hands length zero bytes to the sink (the holes of sparse files).
bool SendZeros(std::uint64_t length, std::vector<std::byte>& buffer, const ContentSink& sink);

}  // namespace pellora
