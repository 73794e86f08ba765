// Hostile bytes for the JPEG check: it ends, never claims bytes past the file, and answers the
// same whether the file comes at once or in small pieces.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "rebuild/jpeg_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::byte> file(reinterpret_cast<const std::byte*>(data), size);
  // Small enough that a hostile frame size is refused rather than allocated.
  const pellora::JpegCheckLimits limits{.max_bytes = UINT64_MAX, .max_coefficient_bytes = 16u << 20, .max_scans = 200};
  const pellora::JpegCheck whole = pellora::CheckJpeg(file, limits);
  if (whole.clean_bytes > size) std::abort();
  if (whole.outcome == pellora::JpegOutcome::kBroken && whole.first_bad_row > whole.rows) std::abort();

  const std::size_t piece = size > 0 ? 1 + data[0] % 64 : 1;
  const pellora::JpegReader read = [&](std::uint64_t offset) {
    if (offset >= size) return std::span<const std::byte>();
    return file.subspan(static_cast<std::size_t>(offset), std::min<std::size_t>(piece, size - offset));
  };
  const pellora::JpegCheck pieces = pellora::CheckJpeg(read, limits);
  if (pieces.outcome != whole.outcome || pieces.first_bad_row != whole.first_bad_row) std::abort();
  return 0;
}
