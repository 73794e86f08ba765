/*
 * Writes a recorded moment as a path's modification time, leaving its access time alone.
 */
#include "common/file_times.hpp"

#include <fcntl.h>
#include <sys/stat.h>

namespace pellora {

bool SetModificationTime(const std::filesystem::path& path, RecordedTime time) {
  const auto since_epoch = time.time_since_epoch();
  const auto seconds = std::chrono::floor<std::chrono::seconds>(since_epoch);
  // Floor, not truncation, keeps tv_nsec within 0..999999999 for times before the epoch: -0.3 s
  // becomes -1 s plus 700000000 ns.
  const timespec times[2] = {
      {.tv_sec = 0, .tv_nsec = UTIME_OMIT},
      {.tv_sec = static_cast<time_t>(seconds.count()), .tv_nsec = static_cast<long>((since_epoch - seconds).count())}};
  return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

}  // namespace pellora
