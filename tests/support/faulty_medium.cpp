/*
 * Runs and stops helper processes for tests. StartProgram forks and execs with the standard
 * streams on /dev/null, WaitProgram reaps the child, and FindTool searches PATH and then system
 * folders. FaultyMediumMount starts the faulty-medium Python server on an image and waits until
 * the served file lies on a different device than its temporary folder. When it cannot mount, it
 * records why in unavailable_. Unmount detaches lazily and kills the server, both on the
 * constructor's failure path and from the destructor.
 */
#include "support/faulty_medium.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

namespace pellora::test {

namespace {

// Formats a sector range as "first:count" for the server's arguments.
std::string Range(const std::pair<std::uint64_t, std::uint64_t>& range) {
  return std::to_string(range.first) + ":" + std::to_string(range.second);
}

}  // namespace

pid_t StartProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
  std::vector<std::string> all = {program.string()};
  all.insert(all.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // argv points into the strings of all, so all must stay alive until execv; fork gives the child
  // its own copy of both.
  for (std::string& argument : all) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  return pid;
}

int WaitProgram(pid_t pid) {
  int status = 0;
  // Retries on EINTR. Any other failure leaves status at 0, which reads as exit code 0.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::filesystem::path FindTool(const std::string& name) {
  const char* path = std::getenv("PATH");
  // The system folders are searched after PATH, and empty fields are skipped.
  std::stringstream folders(std::string(path != nullptr ? path : "") + ":/usr/sbin:/sbin:/usr/bin");
  for (std::string folder; std::getline(folders, folder, ':');) {
    const std::filesystem::path candidate = std::filesystem::path(folder) / name;
    if (!folder.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

FaultyMediumMount::FaultyMediumMount(const std::filesystem::path& image, const MediumFaults& faults)
    : mountpoint_(dir_ / "medium"), file_name_(image.filename().string()) {
  if (::access("/dev/fuse", R_OK | W_OK) != 0) {
    unavailable_ = "FUSE is missing here (/dev/fuse cannot be opened): the failing-medium tests are skipped";
    return;
  }
  if (::access("/usr/bin/python3", X_OK) != 0) {
    unavailable_ = "/usr/bin/python3 is missing: the failing-medium tests are skipped";
    return;
  }
  std::filesystem::create_directories(mountpoint_);
  std::vector<std::string> arguments = {std::string(PELLORA_SOURCE_DIR) + "/tests/fixtures/faulty-medium",
                                        std::filesystem::absolute(image).string(), mountpoint_.string()};
  for (const auto& range : faults.bad) arguments.insert(arguments.end(), {"--bad", Range(range)});
  for (const auto& range : faults.hang) arguments.insert(arguments.end(), {"--hang", Range(range)});
  if (faults.gone_from) arguments.insert(arguments.end(), {"--gone-from", std::to_string(*faults.gone_from)});
  server_ = StartProgram("/usr/bin/python3", arguments);
  // The device number of the temporary folder. The served file counts as mounted once its st_dev
  // differs from this.
  struct stat folder {};
  ::stat(dir_.Path().c_str(), &folder);
  // Polls up to 200 times at 50 ms, about ten seconds. A server that exits early ends the wait at
  // once.
  for (int wait = 0; wait < 200; ++wait) {
    struct stat served {};
    if (::stat(File().c_str(), &served) == 0 && served.st_dev != folder.st_dev) return;
    int status = 0;
    if (::waitpid(server_, &status, WNOHANG) == server_) {
      // Setting -1 for an already-reaped server makes Unmount return without unmounting or
      // killing.
      server_ = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  unavailable_ =
      "the FUSE medium did not mount (is python3-fusepy installed and FUSE usable here?): the failing-medium tests "
      "are skipped";
  Unmount();
}

FaultyMediumMount::~FaultyMediumMount() { Unmount(); }

void FaultyMediumMount::Unmount() {
  if (server_ < 0) return;
  // Lazily: a read left hanging by a test must not keep the mount (or this test) alive.
  const std::string command = "umount -l '" + mountpoint_.string() + "' 2>/dev/null";
  // fusermount is tried only when umount fails.
  if (std::system(command.c_str()) != 0) {
    const std::string fallback = "fusermount -u -z '" + mountpoint_.string() + "' 2>/dev/null";
    [[maybe_unused]] const int ignored = std::system(fallback.c_str());
  }
  // The server holds nothing worth a clean end, and a hanging read would delay one.
  ::kill(server_, SIGKILL);
  WaitProgram(server_);
  server_ = -1;
}

}  // namespace pellora::test
