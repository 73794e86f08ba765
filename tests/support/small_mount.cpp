/*
 * Test fixtures that mount a file system on a temporary folder or attach a loop device over a
 * file. When the process is not root, or the setup call fails, the constructor stores a reason in
 * unavailable_ and leaves the object inert so the test can skip. Each destructor undoes only what
 * its constructor actually set up.
 */
#include "support/small_mount.hpp"

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "support/cli_runner.hpp"
#include "support/faulty_medium.hpp"

namespace pellora::test {

Mount::Mount(const std::filesystem::path& source, const std::string& type, const std::string& options)
    : mount_(dir_ / "mounted") {
  // The folder is created before the root check, so Path() names an existing folder even when
  // mounting is unavailable.
  std::filesystem::create_directories(mount_);
  if (::geteuid() != 0) {
    unavailable_ = "mounting " + type + " needs root: the tests of such destinations are skipped";
    return;
  }
  // Empty options pass a null data pointer to mount.
  if (::mount(source.c_str(), mount_.c_str(), type.c_str(), 0, options.empty() ? nullptr : options.c_str()) != 0) {
    unavailable_ =
        type + " cannot be mounted here (" + std::strerror(errno) + "): the tests of such destinations are skipped";
    return;
  }
  mounted_ = true;
}

Mount::~Mount() {
  // A lazy detach, so files still open under the mount do not make unmounting fail. dir_ then
  // removes the folder after this body runs.
  if (mounted_) ::umount2(mount_.c_str(), MNT_DETACH);
}

LoopDevice::LoopDevice(const std::filesystem::path& file, std::uint64_t offset, std::uint64_t size_limit) {
  const std::filesystem::path losetup = FindTool("losetup");
  if (::geteuid() != 0 || losetup.empty()) {
    unavailable_ = "loop devices need root and losetup: the loop-device tests are skipped";
    return;
  }
  std::vector<std::string> arguments = {"--find", "--show", "--offset", std::to_string(offset)};
  // A size_limit of 0 means no --sizelimit is passed, so the device runs to the end of the file.
  if (size_limit > 0) arguments.insert(arguments.end(), {"--sizelimit", std::to_string(size_limit)});
  arguments.push_back(file.string());
  const CliResult made = RunProgram(losetup, arguments);
  std::string device = made.out;
  while (!device.empty() && (device.back() == '\n' || device.back() == ' ')) device.pop_back();
  if (made.exit_code != 0 || device.empty()) {
    unavailable_ = "no loop device can be set up here (" + made.err + "): the loop-device tests are skipped";
    return;
  }
  device_ = device;
}

LoopDevice::~LoopDevice() {
  // Detaches only when a device was actually set up.
  if (!device_.empty()) RunProgram(FindTool("losetup"), {"--detach", device_.string()});
}

}  // namespace pellora::test
