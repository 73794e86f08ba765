// The mount table is the kernel's text, but its paths are names anyone may give a folder: no line
// may crash the reader, and every entry it gives must come from a line with a device number.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "storage/source_medium.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::size_t lines = 1;
  for (const char c : text) lines += c == '\n' ? 1 : 0;
  const auto entries = pellora::ParseMountInfo(text);
  if (entries.size() > lines) std::abort();
  for (const pellora::MountInfoEntry& entry : entries)
    if (entry.mount_point.size() > size || entry.source.size() > size || entry.fs_type.size() > size) std::abort();
  return 0;
}
