#include "imaging/map_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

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

MapFileRead ReadMapFile(const std::filesystem::path& path) {
  MapFileRead read;
  std::error_code error;
  const bool exists = std::filesystem::exists(path, error);
  if (!exists && !error) {
    read.missing = true;
    return read;
  }
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error) {
    read.error = "The map file " + path.string() + " cannot be read: " + error.message();
    return read;
  }
  if (size > kMaxMapFileBytes) {
    read.error = "The map file " + path.string() + " is too large to be a map.";
    return read;
  }
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  if (!in && !in.eof()) {
    read.error = "The map file " + path.string() + " cannot be read: " + std::strerror(errno);
    return read;
  }
  auto parsed = ParseMapText(text.str());
  if (const auto* refused = std::get_if<MapTextError>(&parsed)) {
    read.error = "The map file " + path.string() + " is damaged (" + refused->Text() + ").";
    return read;
  }
  read.map = std::move(std::get<RescueMap>(parsed));
  return read;
}

int ReplaceFileAtomically(const std::filesystem::path& path, const std::string& text) {
  const std::filesystem::path temporary = path.string() + ".tmp";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return errno;
  if (!WriteAll(fd, text.data(), text.size()) || ::fsync(fd) != 0) {
    const int error = errno;
    ::close(fd);
    ::unlink(temporary.c_str());
    return error;
  }
  if (::close(fd) != 0 || ::rename(temporary.c_str(), path.c_str()) != 0) {
    const int error = errno;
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
