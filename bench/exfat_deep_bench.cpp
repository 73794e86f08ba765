// Deep Search for exFAT. "scan IMAGE": the whole search of an image (raw scan, analysis, trees),
// timed. "analysis N": the analysis and arrangement of N found directory clusters on their own (no
// reads of the medium but the few the boot sector and root need): a card whose boot sector and root
// survived, the same quick-formatted (a new, empty root: every folder lost), and the same with its
// boot regions gone (geometry inferred, every folder lost). Prints the time of each and the peak
// memory.

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/guard.hpp"
#include "common/null_ui.hpp"
#include "common/progress.hpp"
#include "exfat/found_tree.hpp"
#include "found/exfat_volumes.hpp"
#include "search/deep_search.hpp"
#include "storage/device_map.hpp"
#include "storage/read_guard.hpp"
#include "storage/sector_access.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// The time this process ran: on a machine other work shares, the figure that does not wait for it.
double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

constexpr std::uint32_t kPerCluster = 8;  // 4 KiB clusters
// The heap offset in sectors. The FAT starts at 2048, so it has 6144 sectors, or 3,145,728 bytes,
// before the heap: room for 786,432 four-byte entries.
constexpr std::uint64_t kHeap = 8192;     // room for the FAT of 786,000 clusters from 2048 on
// The root's first byte on the medium is ClusterByte(4) = (8192 + 2 * 8) * 512 = 4,202,496.
constexpr std::uint32_t kRootCluster = 4;

// A medium of `size` bytes whose first bytes are given and the rest zeros.
class PrefixSource final : public pellora::Source {
 public:
  PrefixSource(std::shared_ptr<const std::vector<std::byte>> prefix, std::uint64_t size)
      : prefix_(std::move(prefix)), size_(size) {}
  // A read at or past the end succeeds with zero bytes. Otherwise the count is clipped to the size
  // and zero-filled, and only then is the overlap with the prefix copied over. For example, a
  // 4096-byte read at 0 with a 512-byte prefix returns the boot sector and then 3584 zeros.
  pellora::ReadOutcome ReadAt(std::uint64_t offset, std::span<std::byte> out) override {
    if (offset >= size_) return {.ok = true, .bytes = 0, .error = 0};
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), size_ - offset));
    std::memset(out.data(), 0, count);
    if (offset < prefix_->size())
      std::memcpy(out.data(), prefix_->data() + offset,
                  static_cast<std::size_t>(std::min<std::uint64_t>(count, prefix_->size() - offset)));
    return {.ok = true, .bytes = count, .error = 0};
  }
  std::uint64_t SizeBytes() const override { return size_; }

 private:
  std::shared_ptr<const std::vector<std::byte>> prefix_;
  std::uint64_t size_;
};

// Writes `value` little-endian in `width` bytes from `at`; the caller keeps `at + width` within
// the vector. For example, 0xAA55 at 510 gives 0x55 at 510 and 0xAA at 511.
void Put(std::vector<std::byte>& bytes, std::size_t at, std::uint64_t value, int width) {
  for (int i = 0; i < width; ++i) bytes[at + i] = static_cast<std::byte>(value >> (8 * i));
}

// The main boot sector of a volume at sector 0: one FAT at 2048, the heap at 8192, 4 KiB clusters.
std::vector<std::byte> BootSector(std::uint64_t sectors, std::uint32_t clusters) {
  // Fields sit at exFAT's offsets: the name at 3, then volume length, FAT offset, FAT length, heap
  // offset, cluster count and root cluster. Byte 108 holds the sector shift (9, for 512 bytes),
  // 109 the cluster shift (3, for 8 sectors) and 110 the number of FATs.
  std::vector<std::byte> boot(512);
  std::memcpy(boot.data() + 3, "EXFAT   ", 8);
  Put(boot, 72, sectors, 8);
  Put(boot, 80, 2048, 4);
  // The FAT length in sectors is four bytes per cluster, rounded up: 1000 clusters take 4000
  // bytes, which is 8 sectors.
  Put(boot, 84, (std::uint64_t{clusters} * 4 + 511) / 512, 4);
  Put(boot, 88, kHeap, 4);
  Put(boot, 92, clusters, 4);
  Put(boot, 96, kRootCluster, 4);
  Put(boot, 108, 9, 1);
  Put(boot, 109, 3, 1);
  Put(boot, 110, 1, 1);
  Put(boot, 510, 0xAA55, 2);
  return boot;
}

// Clusters are numbered from 2 at the heap's start. Cluster 8, for example, lies at (8192 + 6 * 8)
// * 512 = 4,218,880.
std::uint64_t ClusterByte(std::uint32_t cluster) { return (kHeap + std::uint64_t{cluster - 2} * kPerCluster) * 512; }

// One found entry set at byte `position`. A folder's data length is one 4 KiB cluster and a file's
// is 3000 bytes, so each fits one cluster. `end_follows` marks the last set of its directory.
pellora::FoundExfatSet Set(std::uint64_t position, std::string name, std::uint32_t first, bool folder, bool last) {
  pellora::FoundExfatSet found;
  found.position = position;
  pellora::ExfatEntrySet& s = found.set;
  s.secondary_count = 2;
  s.attributes = folder ? 0x10 : 0x20;
  s.secondary_flags = 0x03;
  s.first_cluster = first;
  s.data_length = folder ? kPerCluster * 512 : 3000;
  s.valid_data_length = s.data_length;
  s.name_length = static_cast<std::uint8_t>(name.size());
  s.name = std::move(name);
  s.name_units.assign(s.name.begin(), s.name.end());
  found.end_follows = last;
  return found;
}

// count directories in a tree ten wide, each in its own cluster with two files after it; the
// root's sets only when it survived.
pellora::ExfatFinds Finds(std::size_t count, std::uint64_t sectors, bool boot, bool root) {
  pellora::ExfatFinds finds;
  finds.scan_end = sectors;
  // Each directory takes one cluster and its two files the next two. Directory 0 is at 8 with
  // files at 9 and 10, and directory 1 is at 11.
  const auto directory = [](std::size_t k) { return static_cast<std::uint32_t>(8 + 3 * k); };
  if (boot) {
    pellora::FoundExfatBootSector found;
    found.sector = 0;
    found.boot.volume_length = sectors;
    found.boot.fat_offset = 2048;
    found.boot.fat_length = 1;
    found.boot.cluster_heap_offset = static_cast<std::uint32_t>(kHeap);
    // With count 100, the medium has 324 clusters and 10,784 sectors, so (10784 - 8192) / 8 = 324
    // clusters.
    found.boot.cluster_count = static_cast<std::uint32_t>((sectors - kHeap) / kPerCluster);
    found.boot.root_cluster = kRootCluster;
    found.boot.sectors_per_cluster_shift = 3;
    finds.boot_sectors.push_back(found);
    finds.fat_starts.push_back(2048);
  }
  if (root) {
    // The root holds directories 0 to 9, 96 bytes apart: three 32-byte entries per set. The last
    // one written ends the root.
    for (std::size_t k = 0; k < 10 && k < count; ++k)
      finds.sets.push_back(Set(ClusterByte(kRootCluster) + 96 * k, "FOLDER" + std::to_string(k), directory(k), true,
                               k == 9 || k + 1 == count));
  }
  for (std::size_t k = 0; k < count; ++k) {
    const std::uint64_t at = ClusterByte(directory(k));
    std::size_t slot = 0;
    // Directory k holds directories 10(k+1) to 10(k+2)-1, so 0 holds 10 to 19 and 1 holds 20 to
    // 29. This gives the tree its width of ten.
    for (std::size_t child = 10 * (k + 1); child < 10 * (k + 2) && child < count; ++child)
      finds.sets.push_back(Set(at + 96 * slot++, "SUB" + std::to_string(child), directory(child), true, false));
    for (int file = 1; file <= 2; ++file)
      finds.sets.push_back(
          Set(at + 96 * slot++, "IMG_" + std::to_string(file) + ".JPG", directory(k) + file, false, file == 2));
  }
  return finds;
}

// Attaches the image, then times one exFAT Deep Search over every whole sector of it. Folders and
// entry sets come from the result's totals; files are counted only when the volumes are exFAT
// ones.
int Scan(const char* image) {
  pellora::NullUi ui;
  pellora::CurrentMode mode;
  pellora::ReadGuard guard{mode};
  pellora::DeviceMap devices;
  const std::string path = devices.AttachDiskImage(image);
  pellora::SectorAccess sectors{devices, guard, ui};
  pellora::ErrorReporter reporter{ui, mode};
  const auto device = sectors.OpenDevice(path);
  if (!device) {
    std::fprintf(stderr, "cannot open %s\n", image);
    return 1;
  }
  const std::uint64_t size = device->SizeBytes();
  const pellora::DeepSearchRequest request{path, 0, size / 512, pellora::FileSystemKind::kExfat, size, 0, {}};
  const auto start = Clock::now();
  const pellora::DeepSearchResult result = pellora::RunDeepSearch(request, sectors, ui, reporter, {});
  const double seconds = Seconds(start);
  std::size_t files = 0;
  // The result's volumes may be of another type. Then the volume and file counts stay zero.
  const auto* exfat = dynamic_cast<const pellora::ExfatFoundVolumes*>(result.volumes.get());
  const std::size_t volumes = exfat != nullptr ? exfat->Count() : 0;
  if (exfat != nullptr)
    for (const auto& partition : exfat->Volumes())
      for (const auto& folder : partition.folders) files += folder.files.size();
  std::printf("%.3f s %.1f MiB/s: %zu volume(s), %zu folders, %zu files, %zu entry sets found\n", seconds,
              static_cast<double>(size) / (1 << 20) / seconds, volumes, result.directories_found, files,
              result.records_found);
  return 0;
}

int Analysis(std::size_t count) {
  // Eight clusters come before the first directory, three per directory follow, and 16 are spare.
  // With N = 100000 that is 300,024 clusters.
  const std::uint64_t clusters = 8 + 3 * std::uint64_t{count} + 16;
  const std::uint64_t sectors = kHeap + clusters * kPerCluster;
  pellora::NullUi ui;
  pellora::CurrentMode mode;
  pellora::ReadGuard guard{mode};
  pellora::DeviceMap devices;
  // Only the boot sector is real and everything after it reads as zeros. That is the new, empty
  // root of the quick-formatted variant.
  auto prefix = std::make_shared<std::vector<std::byte>>(BootSector(sectors, static_cast<std::uint32_t>(clusters)));
  // Each open of the device builds a new source over the same shared prefix.
  devices.AddSource("\\\\.\\PhysicalDrive0", pellora::DeviceKind::kDisk,
                    [prefix, sectors](int*) -> std::unique_ptr<pellora::Source> {
                      return std::make_unique<PrefixSource>(prefix, sectors * 512);
                    });
  pellora::SectorAccess access{devices, guard, ui};
  const pellora::ExfatMedium medium{&access, "\\\\.\\PhysicalDrive0", sectors};
  const struct {
    const char* what;
    bool boot;
    bool root;
  } variants[] = {{"boot sector and root found", true, true},
                  {"quick-formatted (new empty root, every folder lost)", true, false},
                  {"boot regions gone (geometry inferred, every folder lost)", false, false}};
  // Each variant gets fresh finds and is timed in three phases: volumes of boot sectors, inferred
  // volumes, and arrangement. The one `used` vector, with a flag per found set, goes to both of
  // the first two phases.
  for (const auto& variant : variants) {
    const pellora::ExfatFinds finds = Finds(count, sectors, variant.boot, variant.root);
    // CPU time is taken over the same span as the three phases. It includes building the evidence,
    // which falls inside phase 1.
    const double cpu_start = CpuSeconds();
    const auto start = Clock::now();
    const pellora::ExfatEvidence evidence(finds);
    std::vector<char> used(finds.sets.size(), 0);
    std::vector<pellora::ExfatFoundVolume> volumes = pellora::VolumesOfBootSectors(evidence, medium, used, nullptr);
    const double phase1 = Seconds(start);
    const auto second = Clock::now();
    for (auto& inferred : pellora::InferExfatVolumes(evidence, medium, volumes, used, nullptr))
      volumes.push_back(std::move(inferred));
    const double phase2 = Seconds(second);
    const auto third = Clock::now();
    const auto partitions = pellora::ArrangeExfatVolumes(evidence, std::move(volumes));
    const double arranged = Seconds(third);
    const double cpu = CpuSeconds() - cpu_start;
    std::size_t folders = 0;
    std::size_t confirmed = 0;
    for (const auto& partition : partitions) {
      folders += partition.folders.size();
      confirmed += partition.how.confirmed;
    }
    std::printf(
        "%zu directory clusters, %s: phase 1 %.3f s, phase 2 %.3f s, arrangement %.3f s, total %.3f s "
        "(%.3f s of CPU); %zu volume(s), %zu folder entries confirmed, %zu folders, %llu lost at the top\n",
        count, variant.what, phase1, phase2, arranged, phase1 + phase2 + arranged, cpu, partitions.size(), confirmed,
        folders, static_cast<unsigned long long>(lost));
  }
  // Peak resident memory over all three variants; on Linux `ru_maxrss` is in KiB.
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("peak memory %ld KiB\n", usage.ru_maxrss);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "scan") == 0) return Scan(argv[2]);
  // Without N, 100000 directories are used; `std::stoul` throws on text that is not a number.
  if (argc >= 2 && std::strcmp(argv[1], "analysis") == 0) return Analysis(argc > 2 ? std::stoul(argv[2]) : 100000);
  std::fprintf(stderr, "usage: bench-exfat-deep scan IMAGE | analysis [N]\n");
  return 2;
}
