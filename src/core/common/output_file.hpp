#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

namespace pellora {

// What saving and carving show when the destination cannot take more data (it is full or gone).
inline constexpr std::string_view kSaveFailureText =
    "Unable to continue saving recovered data.\n\nEither Destination Drive is inaccessible or there is no free space "
    "available in drive to save recovered data.";

// A recovered or carved file being written. An existing file of the same path is deleted first,
// then the file is created empty (the C runtime's "wb+").
class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile() { Close(); }
  OutputFile(OutputFile&& other) noexcept : fd_(other.fd_), error_(other.error_), size_(other.size_) { other.fd_ = -1; }
  OutputFile& operator=(OutputFile&& other) noexcept;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // 0 when created, else errno of the failure.
  int Create(const std::filesystem::path& path);
  // Creates the file only where none is: EEXIST when the path is taken, and what is there stays.
  int CreateNew(const std::filesystem::path& path);
  bool IsOpen() const { return fd_ >= 0; }
  // Writes every byte (short writes and EINTR are continued); false on failure, with errno's value
  // in Error(). What a failing write placed before it failed counts in Size().
  bool Write(std::span<const std::byte> bytes);
  // Copies length bytes from offset of the file source_fd into this one by the kernel, without a
  // buffer in between; returns the bytes copied. Fewer than asked: the source ended, or the copy
  // failed with errno's value in Error() (see CopyUnsupported).
  std::uint64_t CopyFrom(int source_fd, std::uint64_t offset, std::uint64_t length);
  int Error() const { return error_; }
  // The bytes the file holds: everything written or copied into it since it was created.
  std::uint64_t Size() const { return size_; }
  // What was written reaches the disk; 0 or errno.
  int Sync();
  // 0, or errno when closing reported a failure of an earlier write.
  int Close();

 private:
  int fd_ = -1;
  int error_ = 0;
  std::uint64_t size_ = 0;
};

// A file cut short (a full destination, a stop, a skip, an unreadable end) must never stay under
// its own name, where it passes for the whole file: it is renamed "NAME (incomplete).EXT" (or
// "NAME (incomplete 2).EXT", ... when taken), or removed when nothing of it was written. Returns
// where it is now; empty when it was removed (or could be neither renamed nor kept).
std::filesystem::path SetAsideCutFile(const std::filesystem::path& path, std::uint64_t written);

// True for the errors that say the destination has no room left.
bool IsOutOfSpace(int error);
// True for the errors of CopyFrom that say the kernel cannot copy between these two files.
bool CopyUnsupported(int error);

}  // namespace pellora
