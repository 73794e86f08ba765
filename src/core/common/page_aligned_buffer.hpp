// Buffers for large reads from a medium.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>

namespace pellora {

inline constexpr std::size_t kPageBytes = 4096;

struct FreeAligned {
  void operator()(std::byte* bytes) const { std::free(bytes); }
};
using PageAlignedBytes = std::unique_ptr<std::byte, FreeAligned>;

// The kernel copies from the page cache into a page-aligned buffer several times faster than into
// one that is not (malloc's large blocks start 16 bytes into a page), which decides the speed of a
// scan of a cached medium. The size is rounded up to whole pages (one at least).
inline PageAlignedBytes PageAlignedBuffer(std::size_t bytes) {
  const std::size_t rounded = bytes == 0 ? kPageBytes : (bytes + kPageBytes - 1) / kPageBytes * kPageBytes;
  auto* memory = static_cast<std::byte*>(std::aligned_alloc(kPageBytes, rounded));
  if (memory == nullptr) throw std::bad_alloc();
  return PageAlignedBytes(memory);
}

}  // namespace pellora
