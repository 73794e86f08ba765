/*
 * Keeps the bounded partition list of one disk and builds the text shown for its partitions. Add
 * gives each entry the next index, so an entry's index equals its position in the list; the labels
 * number partitions from one by adding one to that index, and a cut-short partition gets its mark
 * appended.
 */
#include "storage/disk_partition_list.hpp"

namespace pellora {

DiskPartition* DiskPartitionList::Add(std::string file_system, std::uint64_t start, std::uint64_t end, bool found) {
  if (Full()) return nullptr;
  // Read before the push, so the first entry gets 0, the second 1, and so on.
  const int index = Count();
  entries_.push_back(
      {.file_system = std::move(file_system), .start = start, .end = end, .index = index, .found = found});
  // The pointer stays valid only until the next Add, since push_back may move the entries.
  return &entries_.back();
}

bool DiskPartitionList::Contains(std::uint64_t start, std::string_view file_system) const {
  for (const DiskPartition& p : entries_)
    if (p.start == start && p.file_system == file_system) return true;
  return false;
}

std::string PartitionItemLabel(int number, std::string_view file_system) {
  return "Partition - " + std::to_string(number) + " ( " + std::string(file_system) + " )";
}

std::string PartitionItemLabel(const DiskPartition& partition) {
  std::string label = PartitionItemLabel(partition.index + 1, partition.file_system);
  if (partition.cut_short) label += kCutShortMark;
  return label;
}

std::string CutShortNotice(std::uint64_t partition_end, std::uint64_t disk_sectors) {
  return "This partition is cut short: it ends at sector " + std::to_string(partition_end) +
         ", but the disk has only " + std::to_string(disk_sectors) +
         " sectors (an interrupted copy?). Searches read the part that exists; what lies beyond is missing.\r\n\r\n";
}

}  // namespace pellora
