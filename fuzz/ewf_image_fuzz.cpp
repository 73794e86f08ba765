// E01 files people bring may be damaged or hostile: opening one through libewf and reading all of
// it must end in an image or a message, never a crash.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "storage/image_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  char name[] = "/tmp/pellora-ewf-fuzz-XXXXXX.E01";
  const int fd = ::mkstemps(name, 4);
  if (fd < 0) return 0;
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  pellora::OpenedImage opened = pellora::OpenImageFile(name);
  if (opened.source) {
    std::vector<std::byte> buffer(32768);
    const std::uint64_t limit = std::min<std::uint64_t>(opened.source->SizeBytes(), 64u << 20);
    for (std::uint64_t at = 0; at < limit; at += buffer.size()) opened.source->ReadAt(at, buffer);
  } else if (opened.why.empty()) {
    std::abort();  // a refusal always says why
  }
  ::unlink(name);
  return 0;
}
