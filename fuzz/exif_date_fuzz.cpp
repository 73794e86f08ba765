// The start of a carved file is whatever the medium held: no bytes may crash the EXIF date reader.

#include <cstddef>
#include <cstdint>
#include <span>

#include "carving/exif_date.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)pellora::ExifDateTaken(std::span<const std::byte>(reinterpret_cast<const std::byte*>(data), size));
  return 0;
}
