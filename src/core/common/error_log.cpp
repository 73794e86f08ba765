/*
 * Appends one entry to the error log as UTF-16LE text, creating the log's folders and file when
 * missing; any failure, thrown or returned, comes back as false.
 */
#include "common/error_log.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "common/file_writes.hpp"
#include "common/text.hpp"

namespace pellora {

bool AppendToErrorLog(const std::filesystem::path& log_path, std::string_view entry_utf8) noexcept {
  try {
    std::error_code ignored;
    if (log_path.has_parent_path()) std::filesystem::create_directories(log_path.parent_path(), ignored);
    const int fd = ::open(log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    struct stat info {};
    std::string bytes;
    // A file still empty at open gets the byte-order mark FF FE first, so it appears once, at the
    // very start.
    if (::fstat(fd, &info) == 0 && info.st_size == 0) bytes = "\xFF\xFE";
    bytes += Utf8ToUtf16Le(entry_utf8);
    const bool written = WriteAll(fd, std::as_bytes(std::span(bytes.data(), bytes.size()))) == 0;
    return ::close(fd) == 0 && written;
  } catch (...) {
    return false;
  }
}

}  // namespace pellora
