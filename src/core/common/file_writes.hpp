// Writing files whole: every byte of a write, and a file that replaces another only once it is on
// the disk.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "common/output_file.hpp"

namespace pellora {

// Writes every byte to the open file descriptor, through short writes and EINTR. Returns 0, or
// errno of the failure (ENOSPC for a write that takes nothing and reports nothing: the device is
// full).
int WriteAll(int fd, std::span<const std::byte> bytes);
// The same, and written tells how many of the bytes reached the file, also when it failed.
int WriteAll(int fd, std::span<const std::byte> bytes, std::size_t& written);

// A file that takes the place of path only once it is whole and on the disk: written under a
// temporary name beside it (path + suffix), flushed, renamed over path, and the folder flushed so
// that the rename holds too. A crash leaves the old file or the new one under path, never an empty
// or partial one. What was not renamed into place is removed when the object goes.
class FileReplacement {
 public:
  explicit FileReplacement(std::filesystem::path path, std::string_view suffix = ".tmp");
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // Creates the temporary file; 0 or errno.
  int Create();
  // Where the bytes go until Commit.
  OutputFile& File() { return file_; }
  // The bytes reach the disk and the file is closed; 0 or errno.
  int Flush();
  // After Flush: the file takes path's name and the folder is flushed; 0 or errno.
  int Rename();

 private:
  std::filesystem::path path_;
  std::filesystem::path temporary_;
  OutputFile file_;
  bool pending_ = false;  // a temporary file exists that has not taken path's name
};

// The whole text as the new content of path, replaced as FileReplacement does. Returns 0, or errno.
int ReplaceFileAtomically(const std::filesystem::path& path, std::string_view text);
// The same with the text handed over piece by piece by `write`, which calls its sink for each
// piece (a sink that fails returns false) and returns false when it could not be written whole: a
// large text (a map of millions of blocks) is never held whole in memory.
int ReplaceFileAtomically(const std::filesystem::path& path,
                          const std::function<bool(const std::function<bool(std::string_view)>&)>& write);

}  // namespace pellora
