#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "support/temp_dir.hpp"

namespace pellora::test {

// A file system mounted on a fresh folder, unmounted when the object goes. Needs root;
// Unavailable() says why it could not be mounted (the test skips with it).
class Mount {
 public:
  Mount(const std::filesystem::path& source, const std::string& type, const std::string& options = {});
  ~Mount();
  Mount(const Mount&) = delete;
  Mount& operator=(const Mount&) = delete;

  const std::string& Unavailable() const { return unavailable_; }
  const std::filesystem::path& Path() const { return mount_; }

 private:
  TempDir dir_;
  std::filesystem::path mount_;
  bool mounted_ = false;
  std::string unavailable_;
};

// A tmpfs of a few megabytes: a destination that fills up as a small card or a full disk does.
class SmallTmpfs : public Mount {
 public:
  explicit SmallTmpfs(std::uint64_t bytes) : Mount("tmpfs", "tmpfs", "size=" + std::to_string(bytes)) {}
};

// A loop device over (part of) a file, detached when the object goes. Needs root and losetup;
// Unavailable() says why not.
class LoopDevice {
 public:
  LoopDevice(const std::filesystem::path& file, std::uint64_t offset = 0, std::uint64_t size_limit = 0);
  ~LoopDevice();
  LoopDevice(const LoopDevice&) = delete;
  LoopDevice& operator=(const LoopDevice&) = delete;

  const std::string& Unavailable() const { return unavailable_; }
  const std::filesystem::path& Device() const { return device_; }

 private:
  std::filesystem::path device_;
  std::string unavailable_;
};

}  // namespace pellora::test
