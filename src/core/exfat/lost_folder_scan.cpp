// Reading the clusters of a heap that may hold lost directories.
#include "exfat/lost_folder_scan.hpp"

#include <algorithm>
#include <memory>
#include <vector>

#include "common/byte_reader.hpp"
#include "exfat/entry_set.hpp"
#include "exfat/found_evidence.hpp"
#include "storage/source.hpp"

namespace pellora {

namespace {

// Clusters up to this size are read in chunks of kScanChunkBytes: one read costs less than many.
constexpr std::uint64_t kSmallCluster = 16 * 1024;
// With 4096-byte clusters one read covers 64 of them; at the 16 KiB limit it covers 16.
constexpr std::uint64_t kScanChunkBytes = 256 * 1024;
// Progress is reported at most once per this many clusters scanned.
constexpr std::uint64_t kProgressClusters = 4096;

// A directory cluster begins with a File entry (85, deleted 05) whose stream extension follows,
// or with a stream extension or file-name entry continuing a set from the cluster before.
bool MayBeginDirectoryCluster(std::span<const std::byte> first_sector) {
  // Comparing masked types lets deleted entries, whose in-use bit is clear, pass as well as live
  // ones.
  const std::uint8_t type = Le8(first_sector, 0) & kExfatTypeMask;
  if (type == (kExfatFileEntry & kExfatTypeMask)) {
    const std::uint8_t secondary = Le8(first_sector, 1);
    // A File entry needs at least two secondaries and a stream extension in the next 32-byte
    // entry.
    return secondary >= 2 && secondary <= kExfatMaxSecondaryCount &&
           (Le8(first_sector, kExfatEntrySize) & kExfatTypeMask) == (kExfatStreamEntry & kExfatTypeMask);
  }
  return type == (kExfatStreamEntry & kExfatTypeMask) || type == (kExfatNameEntry & kExfatTypeMask);
}

class HeapScan {
 public:
  HeapScan(const ExfatVolume& volume, const ExfatClaims& claims, Source& device)
      : v_(volume),
        claims_(claims),
        device_(device),
        recogniser_(HeapSector(volume), volume.ClusterSector(volume.ClusterEnd())) {}

  // Tests the clusters of a chunk read from the device (the first sector alone for large ones).
  void Test(std::uint64_t first, std::span<const std::byte> bytes, std::uint64_t count, bool whole_clusters) {
    const std::uint64_t cluster_bytes = v_.ClusterBytes();
    for (std::uint64_t i = 0; i < count; ++i) {
      const std::uint64_t cluster = first + i;
      if (claims_.Claimed(cluster)) continue;
      // A chunk holds `count` whole clusters back to back; otherwise `bytes` is the one cluster's
      // first sector.
      const std::uint64_t at = whole_clusters ? i * cluster_bytes : 0;
      if (!MayBeginDirectoryCluster(bytes.subspan(at, kSectorSize))) continue;
      std::span<const std::byte> cluster_span;
      if (whole_clusters) {
        cluster_span = bytes.subspan(at, cluster_bytes);
      } else {
        whole_.resize(cluster_bytes);
        // A large cluster is read again whole into the reused buffer; a failed or short read skips
        // that cluster.
        const ReadOutcome read = device_.ReadAt(v_.ClusterSector(cluster) * kSectorSize, whole_);
        if (!read.ok || read.bytes != whole_.size()) continue;
        cluster_span = whole_;
      }
      const std::uint64_t sector = v_.ClusterSector(cluster);
      // Every sector of the cluster goes to the recogniser in order, with its absolute sector.
      for (std::uint64_t s = 0; s < cluster_bytes / kSectorSize; ++s)
        recogniser_.Visit(sector + s, cluster_span.subspan(s * kSectorSize, kSectorSize));
    }
  }

  ExfatFinds Finish() { return recogniser_.Finish(); }

 private:
  const ExfatVolume& v_;
  const ExfatClaims& claims_;
  Source& device_;
  ExfatStructureRecogniser recogniser_;
  std::vector<std::byte> whole_;
};

}  // namespace

ExfatFinds ScanHeapForDirectories(const ExfatFileSystem& fs, const ExfatClaims& claims,
                                  const LostFolderProgress& progress) {
  const ExfatVolume& v = fs.volume;
  const std::uint64_t cluster_bytes = v.ClusterBytes();
  const std::uint64_t end = v.ClusterEnd();
  // Heap clusters are numbered from 2, so an end of 2 or less leaves nothing to scan.
  if (v.sectors == nullptr || cluster_bytes == 0 || end <= 2) return {};
  const std::unique_ptr<Source> device = v.sectors->OpenDevice(v.device_path);
  if (!device) return {};
  HeapScan scan(v, claims, *device);
  const bool chunked = cluster_bytes <= kSmallCluster;
  // Clusters of 32 KiB read one 512-byte sector each; clusters of 4 KiB read 64 at a time into 256
  // KiB.
  const std::uint64_t per_read = chunked ? kScanChunkBytes / cluster_bytes : 1;
  std::vector<std::byte> buffer(chunked ? per_read * cluster_bytes : kSectorSize);
  std::uint64_t next_report = 2;
  for (std::uint64_t cluster = 2; cluster < end;) {
    if (v.Cancelled()) break;
    if (progress && cluster >= next_report) {
      progress(cluster, end);
      next_report = cluster + kProgressClusters;
    }
    // Claimed clusters are stepped over one at a time; a chunk may still include claimed ones
    // after its first, and Test skips those.
    if (claims.Claimed(cluster)) {
      ++cluster;
      continue;
    }
    const std::uint64_t count = std::min(per_read, end - cluster);
    const auto want = std::span(buffer).first(chunked ? count * cluster_bytes : kSectorSize);
    const ReadOutcome read = device->ReadAt(v.ClusterSector(cluster) * kSectorSize, want);
    if (read.ok) {
      // A short chunk tests only the whole clusters it holds: 10000 bytes of 4096-byte clusters
      // test 2.
      const std::uint64_t whole = chunked ? read.bytes / cluster_bytes : (read.bytes == kSectorSize ? 1 : 0);
      scan.Test(cluster, want, whole, chunked);
    }
    // The scan moves on by `count` even when the read failed, so unreadable clusters are not
    // retried.
    cluster += count;
  }
  if (progress) progress(end, end);
  return scan.Finish();
}

}  // namespace pellora
