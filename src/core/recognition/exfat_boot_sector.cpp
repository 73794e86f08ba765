// Parsing and choosing the copy of the exFAT boot region.
#include "recognition/exfat_boot_sector.hpp"

#include <algorithm>
#include <vector>

#include "common/byte_reader.hpp"
#include "storage/boot_signature.hpp"

namespace pellora {

namespace {

constexpr std::uint32_t kRegionSectors = 12;  // boot, 8 extended, OEM, reserved, checksum
constexpr std::uint32_t kChecksumSector = 11;
constexpr std::uint32_t kBackupRegion = 12;  // the backup region follows the main one
constexpr std::uint32_t kMinFatOffset = 24;  // both regions come before FAT 1
constexpr std::uint32_t kMaxClusterCount = 0xFFFFFFF5;
constexpr std::uint8_t kMinSectorShift = 9;
constexpr std::uint8_t kMaxSectorShift = 12;
constexpr std::uint8_t kMaxClusterShift = 25;  // 32 MiB clusters

struct Copy {
  ExfatBootSector boot;
  bool checksum_ok = false;
};

// The region of one copy starting at 512-byte sector `at`, when its boot sector parses with the
// sector size it was looked for with (nullopt: any).
std::optional<Copy> ReadCopy(const ExfatRegionReader& read, std::uint64_t at, std::optional<std::uint8_t> shift) {
  std::vector<std::byte> first(512);
  if (!read(at, first)) return std::nullopt;
  const auto boot = ParseExfatBootSector(first);
  if (!boot || (shift && boot->bytes_per_sector_shift != *shift)) return std::nullopt;
  const std::size_t sector_bytes = boot->BytesPerSector();
  std::vector<std::byte> region(kRegionSectors * sector_bytes);
  Copy copy{*boot, false};
  if (read(at, region)) {
    const std::uint32_t sum = ExfatBootChecksum(region, sector_bytes);
    copy.checksum_ok = true;
    for (std::size_t at_byte = kChecksumSector * sector_bytes; at_byte < region.size(); at_byte += 4)
      copy.checksum_ok = copy.checksum_ok && Le32(region, at_byte) == sum;
  }
  return copy;
}

}  // namespace

std::optional<ExfatBootSector> ParseExfatBootSector(std::span<const std::byte> sector) {
  if (!IsExfatBootSector(sector) || !HasBootSignature(sector)) return std::nullopt;
  ExfatBootSector b;
  b.partition_offset = Le64(sector, 64);
  b.volume_length = Le64(sector, 72);
  b.fat_offset = Le32(sector, 80);
  b.fat_length = Le32(sector, 84);
  b.cluster_heap_offset = Le32(sector, 88);
  b.cluster_count = Le32(sector, 92);
  b.root_cluster = Le32(sector, 96);
  b.serial_number = Le32(sector, 100);
  b.volume_flags = Le16(sector, 106);
  b.bytes_per_sector_shift = Le8(sector, 108);
  b.sectors_per_cluster_shift = Le8(sector, 109);
  b.number_of_fats = Le8(sector, 110);
  if (b.bytes_per_sector_shift < kMinSectorShift || b.bytes_per_sector_shift > kMaxSectorShift) return std::nullopt;
  if (b.sectors_per_cluster_shift > kMaxClusterShift - b.bytes_per_sector_shift) return std::nullopt;
  if (b.number_of_fats != 1 && b.number_of_fats != 2) return std::nullopt;
  if (b.fat_offset < kMinFatOffset || b.fat_length == 0) return std::nullopt;
  const std::uint64_t fats_end = std::uint64_t{b.fat_offset} + std::uint64_t{b.fat_length} * b.number_of_fats;
  if (b.cluster_heap_offset < fats_end) return std::nullopt;
  // Every sector number is later turned into 512-byte sectors; the volume must hold a cluster.
  if (b.volume_length > UINT64_MAX / 8 / b.Scale() || b.volume_length <= b.cluster_heap_offset) return std::nullopt;
  if (b.cluster_count == 0 || b.cluster_count > kMaxClusterCount) return std::nullopt;
  if (b.root_cluster < 2 || b.root_cluster - 2 >= b.cluster_count) return std::nullopt;
  return b;
}

std::uint32_t ExfatBootChecksum(std::span<const std::byte> region, std::size_t sector_bytes) {
  std::uint32_t sum = 0;
  const std::size_t end = std::min(region.size(), kChecksumSector * sector_bytes);
  for (std::size_t i = 0; i < end; ++i) {
    if (i == 106 || i == 107 || i == 112) continue;  // VolumeFlags, PercentInUse
    sum = ((sum & 1) != 0 ? 0x80000000u : 0u) + (sum >> 1) + std::to_integer<std::uint8_t>(region[i]);
  }
  return sum;
}

std::string_view ExfatBootRegion::Note() const {
  if (from_backup) return kExfatBackupBootNote;
  if (!checksum_ok) return kExfatChecksumNote;
  return {};
}

std::optional<ExfatBootRegion> ReadExfatBootRegion(const ExfatRegionReader& read) {
  const std::optional<Copy> main = ReadCopy(read, 0, std::nullopt);
  if (main && main->checksum_ok) return ExfatBootRegion{main->boot, false, true};
  // The backup lies 12 volume sectors in: the main sector tells their size, unless it is gone.
  std::vector<std::uint8_t> shifts;
  if (main) shifts.push_back(main->boot.bytes_per_sector_shift);
  for (std::uint8_t shift = kMinSectorShift; shift <= kMaxSectorShift; ++shift)
    if (!main || shift != main->boot.bytes_per_sector_shift) shifts.push_back(shift);
  std::optional<Copy> backup;
  for (const std::uint8_t shift : shifts) {
    const auto copy = ReadCopy(read, std::uint64_t{kBackupRegion} << (shift - kMinSectorShift), shift);
    if (copy && copy->checksum_ok) return ExfatBootRegion{copy->boot, true, true};
    if (copy && !backup) backup = copy;
  }
  if (main) return ExfatBootRegion{main->boot, false, false};
  if (backup) return ExfatBootRegion{backup->boot, true, false};
  return std::nullopt;
}

}  // namespace pellora
