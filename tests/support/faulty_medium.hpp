#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_dir.hpp"

namespace pellora::test {

// Sector ranges as (first, count).
struct MediumFaults {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> bad;   // answer EIO
  std::vector<std::pair<std::uint64_t, std::uint64_t>> hang;  // never answer while mounted
  std::optional<std::uint64_t> gone_from;                     // ENODEV from this sector on
};

// An image served through FUSE by tests/fixtures/faulty-medium: a real medium with read errors.
// Unmounted (and its server ended) when the object goes.
class FaultyMediumMount {
 public:
  FaultyMediumMount(const std::filesystem::path& image, const MediumFaults& faults);
  ~FaultyMediumMount();
  FaultyMediumMount(const FaultyMediumMount&) = delete;
  FaultyMediumMount& operator=(const FaultyMediumMount&) = delete;

  // Why FUSE cannot be used on this machine (the test skips with it); empty when mounted.
  const std::string& Unavailable() const { return unavailable_; }
  // The image as the medium serves it.
  std::filesystem::path File() const { return mountpoint_ / file_name_; }

 private:
  void Unmount();

  TempDir dir_;
  std::filesystem::path mountpoint_;
  std::string file_name_;
  pid_t server_ = -1;
  std::string unavailable_;
};

// Starts a program in the background with its output thrown away; returns its process id.
pid_t StartProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments);
// Waits for a started program; its exit status, or -1 when it was killed.
int WaitProgram(pid_t pid);
// The full path of a tool on PATH, or empty.
std::filesystem::path FindTool(const std::string& name);

}  // namespace pellora::test
