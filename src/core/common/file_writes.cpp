/*
 * ReplaceFileAtomically drives FileReplacement in the order it needs: Create, writes through
 * File(), Flush, then Rename. On any early return the destructor closes the file and removes the
 * temporary, so the old file stays untouched.
 */
#include "common/file_writes.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace pellora {

int WriteAll(int fd, std::span<const std::byte> bytes) {
  std::size_t written = 0;
  return WriteAll(fd, bytes, written);
}

int WriteAll(int fd, std::span<const std::byte> bytes, std::size_t& written) {
  written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // A write that takes zero bytes and reports no error would loop forever, so it is treated as a
    // full device.
    if (n == 0) return ENOSPC;
    written += static_cast<std::size_t>(n);
  }
  return 0;
}

FileReplacement::FileReplacement(std::filesystem::path path, std::string_view suffix)
    : path_(std::move(path)), temporary_(path_.string() + std::string(suffix)) {}

FileReplacement::~FileReplacement() {
  file_.Close();
  if (pending_) ::unlink(temporary_.c_str());
}

int FileReplacement::Create() {
  const int error = file_.Create(temporary_);
  // pending_ is set only once the temporary file exists, so the destructor never unlinks a file
  // this object did not create.
  pending_ = error == 0;
  return error;
}

int FileReplacement::Flush() {
  if (const int error = file_.Sync(); error != 0) return error;
  return file_.Close();
}

int FileReplacement::Rename() {
  if (::rename(temporary_.c_str(), path_.c_str()) != 0) return errno;
  pending_ = false;
  std::filesystem::path folder = path_.parent_path();
  if (folder.empty()) folder = ".";
  // The folder flush is best effort: when the folder cannot be opened, the rename still counts as
  // a success.
  if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);  // the rename itself reaches the disk
    ::close(dir);
  }
  return 0;
}

int ReplaceFileAtomically(const std::filesystem::path& path, std::string_view text) {
  return ReplaceFileAtomically(path, [&](const std::function<bool(std::string_view)>& sink) { return sink(text); });
}

int ReplaceFileAtomically(const std::filesystem::path& path,
                          const std::function<bool(const std::function<bool(std::string_view)>&)>& write) {
  FileReplacement replacement(path);
  if (const int error = replacement.Create(); error != 0) return error;
  OutputFile& file = replacement.File();
  const bool whole =
      write([&](std::string_view piece) { return file.Write(std::as_bytes(std::span(piece.data(), piece.size()))); });
  // A failed sink reports the file's errno; a writer that stops on its own without a write error
  // yields EIO.
  if (!whole) return file.Error() != 0 ? file.Error() : EIO;
  if (const int error = replacement.Flush(); error != 0) return error;
  return replacement.Rename();
}

}  // namespace pellora
