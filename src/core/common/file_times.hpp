// The moments file systems record, and setting them on the files this system writes.
#pragma once

#include <chrono>
#include <filesystem>

namespace pellora {

// A moment a file system recorded (a file's last write, a folder's creation), as the system clock
// counts: what a saved file's modification time is set to when its original date is kept.
using RecordedTime = std::chrono::sys_time<std::chrono::nanoseconds>;

// Sets the modification time of a file or folder (its access time stays); false when the system
// refused.
bool SetModificationTime(const std::filesystem::path& path, RecordedTime time);

}  // namespace pellora
