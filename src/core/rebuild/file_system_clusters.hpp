// The clusters of the file system a searched range begins with, when it is a readable one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "rebuild/cluster_index.hpp"

namespace pellora {

class SectorAccess;

// An exFAT, FAT32 or FAT16 boot sector at start_sector gives the cluster size and where the
// clusters lie; its allocation (exFAT's bitmap, the FAT's non-zero entries) tells which clusters
// live files hold. Nothing when the range does not begin with such a boot sector or its clusters
// do not lie inside the range. An allocation that cannot be read leaves every cluster free.
std::optional<FileSystemClusters> ReadFileSystemClusters(SectorAccess& sectors, const std::string& device_path,
                                                         std::uint64_t start_sector, std::uint64_t end_sector);

}  // namespace pellora
