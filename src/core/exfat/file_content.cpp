// Copying an exFAT file's bytes, with zeros past its valid length.
#include "exfat/file_content.hpp"

#include <algorithm>
#include <memory>
#include <vector>

namespace pellora {

CopyEnd CopyExfatFile(const ExfatVolume& volume, const ExfatExtents& extents, std::uint64_t data_length,
                      std::uint64_t valid_data_length, const ContentSink& sink) {
  const std::uint64_t valid = std::min(valid_data_length, data_length);
  const std::uint64_t cluster_bytes = volume.ClusterBytes();
  std::vector<std::byte> buffer;
  std::uint64_t done = 0;
  if (valid > 0) {
    if (volume.sectors == nullptr || cluster_bytes == 0) return CopyEnd::kReadFailed;
    const std::shared_ptr<Source> device = volume.sectors->SharedDevice(volume.device_path);
    if (!device) return CopyEnd::kReadFailed;
    for (const ExfatRun& run : extents.runs) {
      if (done == valid) break;
      if (volume.Cancelled()) return CopyEnd::kStopped;
      if (!volume.InHeap(run.first) || run.count > volume.ClusterEnd() - run.first) return CopyEnd::kReadFailed;
      const std::uint64_t length = std::min(std::uint64_t{run.count} * cluster_bytes, valid - done);
      const CopyEnd end = CopyExtent(*device, volume.ClusterSector(run.first) * kSectorSize, length,
                                     volume.end_sector * kSectorSize, buffer, sink);
      if (end != CopyEnd::kComplete) return end;
      done += length;
    }
    if (done < valid) return CopyEnd::kReadFailed;
  }
  // The unwritten bytes lie in clusters the file holds too: a length past them (past the volume,
  // on a damaged entry) is no file to fill with zeros.
  const std::uint64_t held = extents.Clusters() * cluster_bytes;
  const std::uint64_t zeros = std::min(data_length, std::max(held, done)) - done;
  if (!SendZeros(zeros, buffer, sink)) return CopyEnd::kStopped;
  return done + zeros == data_length ? CopyEnd::kComplete : CopyEnd::kReadFailed;
}

CopyEnd CopyExfatFile(const ExfatVolume& volume, const ExfatEntry& entry, const ContentSink& sink) {
  return CopyExfatFile(volume, entry.extents, entry.set.data_length, entry.set.valid_data_length, sink);
}

}  // namespace pellora
