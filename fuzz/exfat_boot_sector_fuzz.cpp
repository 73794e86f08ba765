// Hostile exFAT boot regions: the field checks, the checksum, the choice between the main and the
// backup region, the partition values and the lost-partition test must never crash, and what they
// accept must place its FAT and heap inside the volume.

#include <cstdint>
#include <cstdlib>

#include "exfat/exfat_volume.hpp"
#include "fuzz_medium.hpp"
#include "recognition/compute_partition_params.hpp"
#include "recognition/lost_partition_search.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  pellora::fuzz::FuzzMedium medium(data, size);
  const std::uint64_t sectors = medium.Sectors();
  const std::span<const std::byte> input(reinterpret_cast<const std::byte*>(data), size);
  for (std::uint64_t s = 0; s < sectors; ++s) {
    const auto sector = input.subspan(s * 512, 512);
    if (const auto boot = pellora::ParseExfatBootSector(sector)) {
      if (boot->cluster_heap_offset < boot->fat_offset + std::uint64_t{boot->fat_length} * boot->number_of_fats)
        std::abort();
      if (boot->root_cluster < 2 || boot->root_cluster - 2 >= boot->cluster_count) std::abort();
    }
    (void)pellora::TestBootSector(sector, s);
  }

  pellora::PartitionParams params;
  params.FileSystemName = "exFAT";
  params.EndSector = sectors;
  pellora::FileSystemParams working;
  (void)pellora::ComputePartitionParams(medium.sectors, medium.path, params, working);

  if (const auto volume = pellora::OpenExfatVolume(medium.sectors, medium.path, 0, sectors)) {
    // Every cluster the volume counts lies inside the medium.
    const std::uint64_t end = volume->ClusterEnd();
    if (end > 2 && volume->ClusterSector(end - 1) + volume->geometry.sectors_per_cluster > sectors) std::abort();
  }
  return 0;
}
