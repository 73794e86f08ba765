// The values of a recovery log read back in the order they are stored, asking nobody anything.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "common/search_mode.hpp"
#include "common/value_stream.hpp"
#include "recoverylog/recovery_log.hpp"

namespace pellora {

// Header rows 1 to 4: the drive kind, the magic, the description and the mode.
struct LogOpening {
  std::string drive_kind;
  std::string description;
  std::uint32_t mode = 0;
};

// How the log names the drive it was made of: a volume by its path and size (kVolumeIdentity), a
// disk by its identity (kDiskIdentity).
struct LogDriveName {
  bool volume = false;
  std::string volume_path;
  std::uint64_t volume_size = 0;
  std::string disk_identity;
};

// Progress through the folder tree: records read so far, of how many.
using LogTreeProgress = std::function<void(std::int64_t read, std::int64_t of)>;

// Reads a log in three steps, each where the one before stopped: the opening, the drive it names,
// then the body. Whoever checks the log with the person does so between the steps, never inside
// one. Any bytes at all end in a value or LogFormatError: lengths and counts are held against the
// bytes that are left, so nothing reads past the end or allocates more than the file could describe.
class RecoveryLogReader {
 public:
  explicit RecoveryLogReader(std::span<const std::byte> bytes) : in_(bytes) {}

  // Nothing when the file does not begin as a log does (its magic is another).
  std::optional<LogOpening> Opening();
  LogDriveName DriveName();
  // The partition's values, the found partitions of a Deep log, the folder tree with its records
  // and the NTFS file rows, into log (of a log saved in mode).
  void Body(SearchMode mode, LoadedLog& log, const LogTreeProgress& progress = {});
  // The bytes after what was read (where a log that holds several searches goes on).
  std::size_t Remaining() const { return in_.Remaining(); }

 private:
  LogValueReader in_;
};

}  // namespace pellora
