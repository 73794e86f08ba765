// Opening an exFAT volume: the root directory's chain, bitmap and up-case table.
#include "exfat/file_system.hpp"

#include <algorithm>
#include <optional>

#include "exfat/directory_entries.hpp"

namespace pellora {

ExfatFileSystem OpenExfatFileSystem(ExfatVolume volume) {
  ExfatFileSystem fs;
  fs.volume = std::move(volume);
  const ExfatVolume& v = fs.volume;
  // A zero cluster size leaves root, bitmap, up-case table and label at their defaults.
  if (v.ClusterBytes() == 0) return fs;
  FatReader fat(v);
  // The root walk stops at the clusters of the largest directory. With no byte_length given,
  // whatever chain it finds counts as complete.
  fs.root = ChainExtents(v, fat, v.geometry.root_cluster, kExfatMaxDirectoryBytes / v.ClusterBytes());
  std::optional<ExfatBitmapEntry> bitmap;
  std::optional<ExfatUpcaseEntry> upcase;
  DirectoryVisitor visit;
  visit.on_system = [&](std::uint8_t type, std::span<const std::byte> entry) {
    if (type == kExfatBitmapEntry) {
      const ExfatBitmapEntry found = ParseBitmapEntry(entry);
      // With two FATs each has its bitmap; flag bit 0 tells whose.
      if (!bitmap || (found.flags & 1) == v.geometry.active_fat) bitmap = found;
    } else if (type == kExfatUpcaseEntry && !upcase) {
      // Only the first up-case entry is used, and the label below likewise.
      upcase = ParseUpcaseEntry(entry);
    } else if (type == kExfatLabelEntry && fs.label.empty()) {
      fs.label = ParseLabelEntry(entry);
    }
  };
  // All of the root's clusters are read as directory bytes.
  ReadDirectoryEntries(v, fs.root.runs, fs.root.Clusters() * v.ClusterBytes(), visit);
  const auto keep_runs = [&](std::uint32_t first, std::uint64_t length) {
    const std::uint64_t clusters = (length + v.ClusterBytes() - 1) / v.ClusterBytes();
    for (const ExfatRun& run : ChainExtents(v, fat, first, clusters, length).runs) fs.system_runs.push_back(run);
  };
  if (bitmap) {
    fs.bitmap = ReadAllocationBitmap(v, fat, *bitmap);
    // The bitmap length is capped at one bit per heap cluster, rounded up to bytes. With
    // ClusterEnd 1000, that is (998 + 7) / 8 = 124 bytes.
    keep_runs(bitmap->first_cluster, std::min(bitmap->data_length, (v.ClusterEnd() - 2 + 7) / 8));
  }
  if (upcase) {
    fs.upcase = ReadUpcaseTable(v, fat, *upcase);
    // An up-case length past the directory maximum claims no clusters, so a damaged length cannot
    // mark data as system runs.
    if (upcase->data_length <= kExfatMaxDirectoryBytes) keep_runs(upcase->first_cluster, upcase->data_length);
  }
  return fs;
}

}  // namespace pellora
