#include "common/output_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "common/file_writes.hpp"

namespace pellora {

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    error_ = other.error_;
    size_ = other.size_;
    other.fd_ = -1;
  }
  return *this;
}

int OutputFile::Create(const std::filesystem::path& path) {
  Close();
  // Replace, not merge: a file left by an earlier run goes first (a link in its place goes, not
  // what it points to). Whether the path is usable is for the open to say.
  (void)::unlink(path.c_str());
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  error_ = fd_ >= 0 ? 0 : errno;
  size_ = 0;
  return error_;
}

int OutputFile::CreateNew(const std::filesystem::path& path) {
  Close();
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  error_ = fd_ >= 0 ? 0 : errno;
  size_ = 0;
  return error_;
}

bool OutputFile::Write(std::span<const std::byte> bytes) {
  if (fd_ < 0) {
    error_ = EBADF;
    return false;
  }
  std::size_t written = 0;
  error_ = WriteAll(fd_, bytes, written);
  size_ += written;
  return error_ == 0;
}

std::uint64_t OutputFile::CopyFrom(int source_fd, std::uint64_t offset, std::uint64_t length) {
  std::uint64_t done = 0;
  error_ = 0;
  while (done < length) {
    auto from = static_cast<off_t>(offset + done);
    const ssize_t n = ::copy_file_range(source_fd, &from, fd_, nullptr, length - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      error_ = errno;
      break;
    }
    if (n == 0) break;  // the source ended
    done += static_cast<std::uint64_t>(n);
  }
  size_ += done;
  return done;
}

int OutputFile::Sync() {
  if (fd_ < 0) return EBADF;
  return ::fsync(fd_) == 0 ? 0 : errno;
}

int OutputFile::Close() {
  if (fd_ < 0) return 0;
  const int closed = ::close(fd_);
  fd_ = -1;
  return closed == 0 ? 0 : errno;
}

std::filesystem::path SetAsideCutFile(const std::filesystem::path& path, std::uint64_t written) {
  if (written == 0) {
    ::unlink(path.c_str());
    return {};
  }
  const std::string stem = path.stem().string();
  const std::string extension = path.extension().string();
  for (int n = 1; n < 1000; ++n) {
    const std::string mark = n == 1 ? " (incomplete)" : " (incomplete " + std::to_string(n) + ")";
    const std::filesystem::path aside = path.parent_path() / (stem + mark + extension);
    // A hard link never replaces what is there: an earlier cut file of the same name stays.
    if (::link(path.c_str(), aside.c_str()) == 0) {
      ::unlink(path.c_str());
      return aside;
    }
    if (errno == EEXIST) continue;
    // File systems without hard links (FAT, exFAT): a rename once the name is known to be free.
    if (::access(aside.c_str(), F_OK) == 0) continue;
    if (::rename(path.c_str(), aside.c_str()) == 0) return aside;
    break;
  }
  // Neither renamed nor linked: it must not stay under its own name.
  ::unlink(path.c_str());
  return {};
}

bool IsOutOfSpace(int error) { return error == ENOSPC || error == EDQUOT; }

bool CopyUnsupported(int error) {
  return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == EBADF;
}

}  // namespace pellora
