#include "imaging/map_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace pellora {

namespace {

// Writes every byte, through short writes and EINTR; false with errno set on failure.
bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

int ReplaceFileAtomically(const std::filesystem::path& path, const std::string& text) {
  return ReplaceFileAtomically(path, [&](const std::function<bool(std::string_view)>& sink) { return sink(text); });
}

int ReplaceFileAtomically(const std::filesystem::path& path,
                          const std::function<bool(const std::function<bool(std::string_view)>&)>& write) {
  const std::filesystem::path temporary = path.string() + ".tmp";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return errno;
  int error = 0;
  const bool written = write([&](std::string_view piece) {
    if (WriteAll(fd, piece.data(), piece.size())) return true;
    error = errno;
    return false;
  });
  if (!written || ::fsync(fd) != 0) {
    if (error == 0) error = errno != 0 ? errno : EIO;
    ::close(fd);
    ::unlink(temporary.c_str());
    return error;
  }
  if (::close(fd) != 0 || ::rename(temporary.c_str(), path.c_str()) != 0) {
    error = errno;
    ::unlink(temporary.c_str());
    return error;
  }
  std::filesystem::path folder = path.parent_path();
  if (folder.empty()) folder = ".";
  if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);  // the rename itself reaches the disk
    ::close(dir);
  }
  return 0;
}

}  // namespace pellora
