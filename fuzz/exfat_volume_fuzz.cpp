// A whole exFAT volume from a damaged card: boot region, FAT, bitmap, up-case table and directories
// all come from the input. Opening it, walking every folder (deleted ones and cycles included),
// scanning the heap for lost folders and copying files must end without a crash or an endless walk;
// so must the whole Basic Search over it and listing every folder of its result.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "exfat/file_content.hpp"
#include "exfat/volume_tree.hpp"
#include "exfat/volume_walk.hpp"
#include "fuzz_volume.hpp"
#include "search/file_list_filler.hpp"
#include "storage/device_path.hpp"

namespace {

// Volumes up to 32 MiB: room for a small card's layout.
constexpr std::uint64_t kMaxExfatSectors = 65536;
// Copies per input: a hostile volume may name the whole heap from every entry.
constexpr int kMaxCopies = 16;

void Copy(const pellora::ExfatVolume& volume, const pellora::ExfatEntry& entry, int& copies) {
  if (entry.set.Directory() || copies++ >= kMaxCopies) return;
  std::uint64_t handed = 0;
  pellora::CopyExfatFile(volume, entry, [&](std::span<const std::byte> part) {
    handed += part.size();
    return true;
  });
  if (handed > entry.set.data_length) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  pellora::fuzz::FuzzApp fuzz(data, size, kMaxExfatSectors);
  const auto volume = pellora::OpenExfatVolume(fuzz.app.sectors, pellora::PhysicalDrivePath(0), 0, fuzz.Sectors());
  if (!volume) return 0;
  const pellora::ExfatFileSystem fs = pellora::OpenExfatFileSystem(*volume);
  int copies = 0;
  pellora::ExfatFoundPartition walked;
  walked.fs = fs;
  const pellora::ExfatWalk walk = pellora::WalkFromRoot(walked, walked.fs.root, pellora::LiveLister(walked.fs), true);
  if (walk.folders > fs.volume.ClusterEnd()) std::abort();  // each folder read at most once
  const pellora::ExfatVolumeTree lost = pellora::BuildExfatVolumeTree(fs);
  for (const pellora::ExfatFoundFolder& folder : lost.partition.folders)
    for (const pellora::ExfatEntry& entry : folder.files) Copy(fs.volume, entry, copies);

  fuzz.BasicSearch("exFAT");
  const pellora::ResultTree& tree = fuzz.app.results.tree;
  for (pellora::ItemId item = 1; tree.Contains(item); ++item) pellora::FillFileList(fuzz.app, item);
  return 0;
}
