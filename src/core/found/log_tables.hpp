// The tables of found volumes as a recovery log stores them: a Deep Search's FAT partitions, and
// the NTFS file rows.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "fat/found_partition.hpp"
#include "model/ntfs_file_rows.hpp"

namespace pellora {

// The columns a Deep log stores of a found partition: the eleven of its boot sector ("Sector" ...
// "PartType") and its "End Sector".
inline constexpr std::size_t kDeepPartitionColumns = 12;
std::array<std::string, kDeepPartitionColumns> DeepPartitionColumns(const FoundPartition& partition);
FoundPartition DeepPartitionFromColumns(const std::array<std::string, kDeepPartitionColumns>& columns);

// The NTFS file row columns a log stores: "sector" to "type".
inline constexpr std::size_t kNtfsRowColumns = 6;
NtfsFileRow NtfsRowFromColumns(const std::array<std::string, kNtfsRowColumns>& columns);

}  // namespace pellora
