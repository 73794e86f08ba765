// Deep Search for exFAT over a damaged card: the raw scan's recogniser sees every sector, volumes are
// taken from boot sectors and inferred from directory clusters, their trees are built and files
// copied. It must end without a crash or an endless walk, and every tree must hold together.
//
// The first input byte chooses whether the entry sets in the medium get their checksums made right
// (so that mutated fields reach the analysis instead of failing the checksum); the rest is the
// sparse medium of fuzz_volume.hpp.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "common/byte_reader.hpp"
#include "exfat/file_content.hpp"
#include "found/exfat_volumes.hpp"
#include "fuzz_volume.hpp"
#include "search/deep_search.hpp"

namespace {

constexpr std::uint64_t kMaxSectors = 16384;  // 8 MiB: every run scans the whole medium
constexpr int kMaxCopies = 16;

// Gives every set that begins at an entry of a piece the checksum its entries make.
void MendChecksums(pellora::fuzz::SparseImage& image) {
  for (auto& piece : image.pieces) {
    std::span<std::byte> bytes(piece.bytes);
    for (std::size_t at = 0; at + 64 <= bytes.size(); at += 32) {
      if ((pellora::Le8(bytes, at) & 0x7F) != 0x05) continue;
      const std::size_t count = pellora::Le8(bytes, at + 1);
      const std::size_t length = (1 + count) * 32;
      if (count < 2 || count > 18 || at + length > bytes.size()) continue;
      const std::uint16_t sum = pellora::EntrySetChecksum(bytes.subspan(at, length));
      bytes[at + 2] = static_cast<std::byte>(sum & 0xFF);
      bytes[at + 3] = static_cast<std::byte>(sum >> 8);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  auto image =
      std::make_shared<pellora::fuzz::SparseImage>(*pellora::fuzz::SparseImage::Parse(data + 1, size - 1, kMaxSectors));
  if ((data[0] & 1) != 0) MendChecksums(*image);
  pellora::fuzz::SilentUi ui;
  pellora::CurrentMode mode;
  pellora::ReadGuard guard{mode};
  pellora::DeviceMap devices;
  const std::string path = pellora::PhysicalDrivePath(0);
  devices.AddSource(path, pellora::DeviceKind::kDisk, [image](int*) -> std::unique_ptr<pellora::Source> {
    return std::make_unique<pellora::fuzz::SparseSource>(image);
  });
  pellora::SectorAccess sectors{devices, guard, ui};
  pellora::ErrorReporter reporter{ui, mode};
  const std::uint64_t end = image->size_bytes / 512;
  const pellora::DeepSearchRequest request{path, 0, end, pellora::FileSystemKind::kExfat, image->size_bytes, 0, {}};
  const pellora::DeepSearchResult result = pellora::RunDeepSearch(request, sectors, ui, reporter, {});

  int copies = 0;
  const auto* exfat = dynamic_cast<const pellora::ExfatFoundVolumes*>(result.volumes.get());
  if (exfat == nullptr) return 0;
  for (std::uint32_t volume = 0; volume < exfat->Count(); ++volume) {
    const pellora::ExfatFoundPartition& partition = exfat->Volumes()[volume];
    const pellora::ExfatVolume reader = exfat->Reader(volume, {.sectors = sectors, .reporter = nullptr, .stop = {}});
    for (std::size_t i = 0; i < partition.folders.size(); ++i) {
      const pellora::ExfatFoundFolder& folder = partition.folders[i];
      // A folder lies below one placed before it, and lists only folders placed after it.
      if (folder.parent && *folder.parent >= i) std::abort();
      for (const std::size_t child : folder.folders)
        if (child <= i || child >= partition.folders.size() || partition.folders[child].parent != i) std::abort();
      for (const pellora::ExfatEntry& file : folder.files) {
        if (copies++ >= kMaxCopies) continue;
        std::uint64_t handed = 0;
        pellora::CopyExfatFile(reader, file, [&](std::span<const std::byte> part) {
          handed += part.size();
          return true;
        });
        if (handed > file.set.data_length) std::abort();
      }
    }
  }
  return 0;
}
