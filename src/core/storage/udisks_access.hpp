#pragma once
// Reading a block device the person may not open, through UDisks2 on the system bus.

#include <filesystem>
#include <string>

#include "storage/device_map.hpp"

namespace pellora {

// The object path UDisks2 gives a block device node: its name with every character but a letter or
// a digit written as "_" and two hex digits ("/dev/mmcblk0p1" -> ".../block_devices/mmcblk0p1",
// "/dev/sd-x" -> ".../block_devices/sd_2dx"). What services too old to resolve a device use.
std::string UdisksBlockObjectPath(const std::filesystem::path& node);

// Opens block devices the person may not read through UDisks2 (Block.OpenDevice, read-only);
// polkit decides, and asks the person where an agent runs. Each node is asked for once per run and
// its descriptor handed out again as copies. Without the service, or when polkit says no, the open
// fails as it would have (EACCES), and the drive's message says how to get access.
AccessBroker UdisksAccessBroker();

}  // namespace pellora
