// Whether a place to write lies on the drive being read: a recovery must never write onto its source.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

#include "storage/device_map.hpp"

namespace pellora {

// The nearest folder of the path that exists: what a destination not made yet will be made on.
std::filesystem::path ExistingAncestor(std::filesystem::path path);

// True when a folder or file (or, when it does not exist yet, the folder it would be made in) lies
// on the block device behind device_path or shares a disk with it. Image files as sources never do.
bool OnSourceMedium(const DeviceMap& devices, const std::string& device_path, const std::filesystem::path& destination);

// True when a file system on block device `destination` stores its data on block device `source`
// or shares a disk with it: the same device, another partition of the same disk, or a device
// mapped onto one of them. Devices are numbers as stat gives them; sysfs tells how they stack.
bool OnSameMedium(dev_t destination, dev_t source, const std::filesystem::path& sysfs_root = "/sys");

}  // namespace pellora
