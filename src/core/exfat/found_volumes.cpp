// Choosing and inferring the geometry of exFAT volumes from what a raw scan found.
#include "exfat/found_volumes.hpp"

#include <algorithm>
#include <map>
#include <optional>

#include "common/progress.hpp"
#include "exfat/extents.hpp"
#include "exfat/fat_chain.hpp"

namespace pellora {

namespace {

constexpr std::uint64_t kBackupRegionSectors = 12;
// Boot sectors beyond these are not looked at: a medium holds a few, a hostile one thousands.
constexpr std::size_t kMaxBootSectors = 1024;
constexpr std::size_t kMaxInferredVolumes = 16;
// Votes for heap candidates per cluster size: samples x run starts.
constexpr std::size_t kVoteBudget = 2'000'000;
constexpr std::size_t kMaxSamples = 32;
constexpr std::size_t kCandidatesPerSize = 8;
constexpr std::size_t kMaxClusterSizes = 3;
constexpr std::uint64_t kMinClusterBytes = 512;
constexpr std::uint64_t kMaxClusterBytes = std::uint64_t{32} << 20;
// A root directory begins with its system entries: the bitmap entry lies among its first slots.
constexpr std::uint64_t kRootSlots = 4;
constexpr std::size_t kFatCandidates = 8;
constexpr std::size_t kChainTests = 64;
constexpr std::uint64_t kMaxClusterCount = 0xFFFFFFF5 - 2;

ExfatVolume VolumeOn(const ExfatMedium& medium, std::uint64_t start, std::uint64_t end, const ExfatGeometry& geometry) {
  ExfatVolume volume;
  volume.sectors = medium.sectors;
  volume.device_path = medium.device_path;
  volume.start_sector = start;
  volume.end_sector = end;
  volume.geometry = geometry;
  return volume;
}

std::vector<std::size_t> Unused(const ExfatEvidence& evidence, const std::vector<char>& used) {
  std::vector<std::size_t> unused;
  for (const std::size_t i : evidence.Pointers())
    if (used[i] == 0) unused.push_back(i);
  return unused;
}

// The bitmap entry among the first slots of the cluster that begins at the sector, when there is one.
const FoundExfatBitmapEntry* RootMarker(const ExfatEvidence& evidence, std::uint64_t cluster_sector) {
  const auto& entries = evidence.Finds().bitmap_entries;
  const std::uint64_t first = cluster_sector * 512;
  const auto found = std::lower_bound(entries.begin(), entries.end(), first,
                                      [](const FoundExfatBitmapEntry& e, std::uint64_t at) { return e.position < at; });
  if (found == entries.end() || found->position >= first + kRootSlots * kExfatEntrySize) return nullptr;
  return &*found;
}

// The root directory's cluster begins as a root does: among what the scan found, or as read from
// the medium when the scan did not see it.
bool RootThere(const ExfatEvidence& evidence, const ExfatVolume& volume, std::uint64_t root_sector) {
  if (evidence.Finds().Seen(root_sector, root_sector + 1)) return RootMarker(evidence, root_sector) != nullptr;
  std::vector<std::byte> sector(512);
  if (!volume.ReadVolumeSectors(root_sector - volume.start_sector, sector)) return false;
  ExfatStructureRecogniser recogniser(root_sector, root_sector + 1);
  recogniser.Visit(root_sector, sector);
  const ExfatFinds finds = recogniser.Finish();
  return !finds.bitmap_entries.empty() &&
         finds.bitmap_entries.front().position < root_sector * 512 + kRootSlots * kExfatEntrySize;
}

bool FatBeginsAt(const ExfatEvidence& evidence, std::uint64_t sector) {
  const auto& starts = evidence.Finds().fat_starts;
  return std::binary_search(starts.begin(), starts.end(), sector);
}

// How well a boot sector's geometry fits what was found when its volume begins at `start`.
std::size_t BootFit(const ExfatEvidence& evidence, const ExfatVolume& volume, std::span<const std::size_t> unused) {
  std::size_t fit = evidence.Confirmed(volume, unused).size();
  if (FatBeginsAt(evidence, volume.start_sector + volume.geometry.fat_start)) fit += 2;
  const std::uint32_t root = volume.geometry.root_cluster;
  if (volume.InHeap(root) && RootMarker(evidence, volume.ClusterSector(root)) != nullptr) fit += 2;
  return fit;
}

// Main and backup copies are alike but for the flags only the main one keeps up to date.
bool SameBoot(ExfatBootSector a, ExfatBootSector b) {
  a.volume_flags = b.volume_flags = 0;
  return a == b;
}

bool IsPowerOfTwo(std::uint64_t value) { return value != 0 && (value & (value - 1)) == 0; }

// The cluster sizes to try, in bytes. A directory's length is whole clusters and most folders
// take one: the lengths folder entries give most often, and the smallest given twice, are the
// candidates. Without such lengths, the largest sizes that divide most of them.
std::vector<std::uint64_t> ClusterSizes(const std::vector<FoundExfatSet>& sets, std::span<const std::size_t> pointers) {
  std::map<std::uint64_t, std::size_t> exact;
  for (const std::size_t i : pointers) {
    const std::uint64_t length = sets[i].set.data_length;
    if (IsPowerOfTwo(length) && length >= kMinClusterBytes && length <= kMaxClusterBytes) ++exact[length];
  }
  std::vector<std::uint64_t> sizes;
  const auto add = [&](std::uint64_t size) {
    if (sizes.size() < kMaxClusterSizes && std::find(sizes.begin(), sizes.end(), size) == sizes.end())
      sizes.push_back(size);
  };
  for (const auto& [length, count] : exact) {
    if (count >= 2) {
      add(length);
      break;
    }
  }
  std::vector<std::pair<std::size_t, std::uint64_t>> by_count;
  for (const auto& [length, count] : exact) by_count.emplace_back(count, length);
  std::sort(by_count.begin(), by_count.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (const auto& [count, length] : by_count) add(length);
  if (!sizes.empty()) return sizes;
  for (std::uint64_t size = kMaxClusterBytes; size >= kMinClusterBytes; size /= 2) {
    const std::size_t dividing = static_cast<std::size_t>(std::count_if(
        pointers.begin(), pointers.end(), [&](std::size_t i) { return sets[i].set.data_length % size == 0; }));
    if (2 * dividing >= pointers.size()) add(size);
  }
  return sizes;
}

// Heap sectors on which at least two sampled folders' first clusters land on run starts, the most
// agreed first. Each sample shifts the run starts back by its cluster's offset; a heap sector that
// several samples give is where their directories all begin.
std::vector<std::uint64_t> HeapCandidates(const std::vector<std::uint64_t>& runs,
                                          const std::vector<std::uint32_t>& targets, std::uint32_t per_cluster) {
  if (runs.empty() || targets.size() < 2) return {};
  const std::size_t samples =
      std::min({targets.size(), kMaxSamples, std::max<std::size_t>(2, kVoteBudget / runs.size())});
  std::vector<std::uint64_t> votes;
  votes.reserve(samples * runs.size());
  for (std::size_t k = 0; k < samples; ++k) {
    const std::uint32_t target = targets[k * (targets.size() - 1) / (samples - 1)];
    const std::uint64_t offset = std::uint64_t{target - 2} * per_cluster;
    for (const std::uint64_t run : runs)
      if (run >= offset) votes.push_back(run - offset);
  }
  std::sort(votes.begin(), votes.end());
  std::vector<std::pair<std::size_t, std::uint64_t>> agreed;  // (samples agreeing, heap)
  for (std::size_t i = 0; i < votes.size();) {
    std::size_t j = i + 1;
    while (j < votes.size() && votes[j] == votes[i]) ++j;
    if (j - i >= 2) agreed.emplace_back(j - i, votes[i]);
    i = j;
  }
  const std::size_t keep = std::min(agreed.size(), kCandidatesPerSize);
  std::partial_sort(
      agreed.begin(), agreed.begin() + static_cast<std::ptrdiff_t>(keep), agreed.end(),
      [](const auto& a, const auto& b) { return a.first != b.first ? a.first > b.first : a.second < b.second; });
  std::vector<std::uint64_t> heaps;
  for (std::size_t i = 0; i < keep; ++i) heaps.push_back(agreed[i].second);
  return heaps;
}

// A volume whose heap begins at the sector, known by nothing else yet: it reaches the end of the
// range, or the next volume a boot sector describes.
ExfatVolume InferredVolume(const ExfatMedium& medium, const std::vector<ExfatFoundVolume>& found, std::uint64_t heap,
                           std::uint32_t per_cluster) {
  std::uint64_t end = std::max(medium.end_sector, heap);
  for (const ExfatFoundVolume& other : found)
    if (other.volume.start_sector > heap) end = std::min(end, other.volume.start_sector);
  ExfatGeometry geometry;
  geometry.sectors_per_cluster = per_cluster;
  geometry.cluster_count = static_cast<std::uint32_t>(std::min((end - heap) / per_cluster, kMaxClusterCount));
  return VolumeOn(medium, heap, end, geometry);
}

// The first cluster of the heap that begins with a bitmap entry: the root directory.
void PlaceRoot(const ExfatEvidence& evidence, ExfatVolume& volume) {
  for (const FoundExfatBitmapEntry& entry : evidence.Finds().bitmap_entries) {
    if (entry.position / 512 >= volume.end_sector) break;
    const std::uint64_t cluster = ClusterOfSector(volume, entry.position / 512);
    if (cluster == 0 || !volume.InHeap(entry.entry.first_cluster)) continue;
    if (entry.position - volume.ClusterSector(cluster) * 512 >= kRootSlots * kExfatEntrySize) continue;
    volume.geometry.root_cluster = static_cast<std::uint32_t>(cluster);
    return;
  }
}

// Chains that end where their lengths do, less those that do not, under the volume's FAT. The
// root's chain has no length: it counts when it ends with the end-of-chain mark.
long ChainFit(const ExfatVolume& volume, const std::vector<const ExfatEntrySet*>& chained) {
  FatReader fat(volume);
  long fit = 0;
  const std::uint64_t cluster_bytes = volume.ClusterBytes();
  if (volume.InHeap(volume.geometry.root_cluster)) {
    const ExfatChain root =
        FollowFatChain(fat, volume, volume.geometry.root_cluster, kExfatMaxDirectoryBytes / cluster_bytes);
    fit += root.end == ChainEnd::kEndOfChain ? 1 : -1;
  }
  for (const ExfatEntrySet* set : chained) {
    const std::uint64_t needed = (set->data_length + cluster_bytes - 1) / cluster_bytes;
    const ExfatChain chain = FollowFatChain(fat, volume, set->first_cluster, needed + 1);
    fit += chain.end == ChainEnd::kEndOfChain && chain.clusters == needed ? 1 : -1;
  }
  return fit;
}

// Among the FAT starts found before the heap (the nearest first), the one whose chains fit the
// volume's live chained entries and root best, when more fit than not.
void LocateFat(const ExfatEvidence& evidence, ExfatFoundVolume& found) {
  ExfatVolume& volume = found.volume;
  const std::uint64_t heap = HeapSector(volume);
  std::vector<const ExfatEntrySet*> chained;
  const auto [from, to] = evidence.SetsIn(heap * 512, volume.end_sector * 512);
  for (std::size_t i = from; i < to && chained.size() < kChainTests; ++i) {
    const ExfatEntrySet& set = evidence.Finds().sets[i].set;
    if (!set.deleted && !set.NoFatChain() && set.AllocationPossible() && set.data_length > 0 &&
        volume.InHeap(set.first_cluster))
      chained.push_back(&set);
  }
  const auto& starts = evidence.Finds().fat_starts;
  auto candidate = std::lower_bound(starts.begin(), starts.end(), heap);
  long best_fit = 0;
  std::optional<ExfatVolume> best;
  for (std::size_t tried = 0; candidate != starts.begin() && tried < kFatCandidates; ++tried) {
    const std::uint64_t fat = *--candidate;
    ExfatVolume trial = volume;
    trial.start_sector = fat;
    trial.geometry.fat_start = 0;
    trial.geometry.fat_sectors = heap - fat;
    trial.geometry.heap_start = heap - fat;
    const long fit = ChainFit(trial, chained);
    if (fit > best_fit) {
      best_fit = fit;
      best = std::move(trial);
    }
  }
  if (!best) return;
  volume = std::move(*best);
  found.how.fat_located = true;
}

}  // namespace

std::vector<ExfatFoundVolume> VolumesOfBootSectors(const ExfatEvidence& evidence, const ExfatMedium& medium,
                                                   std::vector<char>& used, ProgressBar* progress) {
  const auto& boots = evidence.Finds().boot_sectors;
  const std::size_t count = std::min(boots.size(), kMaxBootSectors);
  if (progress != nullptr) progress->SetRange(0, count, 1);
  std::vector<ExfatFoundVolume> volumes;
  if (medium.sectors == nullptr) return volumes;
  std::vector<char> paired(count, 0);
  std::vector<std::size_t> unused = Unused(evidence, used);
  for (std::size_t i = 0; i < count; ++i) {
    if (progress != nullptr) progress->Advance(0, count, i, 1);
    if (paired[i] != 0) continue;
    const FoundExfatBootSector& boot = boots[i];
    const std::uint64_t scale = boot.boot.Scale();
    const std::uint64_t backup = kBackupRegionSectors * scale;
    const std::uint64_t length = boot.boot.volume_length * scale;
    std::uint64_t start = boot.sector;
    bool with_backup = false;
    for (std::size_t j = i + 1; j < count && boots[j].sector <= boot.sector + backup; ++j) {
      if (boots[j].sector == boot.sector + backup && SameBoot(boots[j].boot, boot.boot)) {
        paired[j] = 1;
        with_backup = true;
      }
    }
    if (!with_backup && boot.sector >= backup) {
      const ExfatGeometry geometry = GeometryOf(boot.boot);
      const std::size_t as_main = BootFit(evidence, VolumeOn(medium, start, start + length, geometry), unused);
      const std::uint64_t earlier = boot.sector - backup;
      if (BootFit(evidence, VolumeOn(medium, earlier, earlier + length, geometry), unused) > as_main) start = earlier;
    }
    if (std::any_of(volumes.begin(), volumes.end(), [&](const auto& v) { return v.volume.start_sector == start; }))
      continue;
    ExfatBootRegion region;
    const auto volume = OpenExfatVolume(*medium.sectors, medium.device_path, start, start + length, &region);
    if (!volume) continue;
    const std::vector<std::size_t> confirmed = evidence.Confirmed(*volume, unused);
    const std::uint32_t root = volume->geometry.root_cluster;
    const std::uint64_t root_sector = volume->InHeap(root) ? volume->ClusterSector(root) : 0;
    const bool root_there = root_sector != 0 && RootThere(evidence, *volume, root_sector);
    if (confirmed.empty() && !root_there) continue;
    if (!confirmed.empty()) {
      for (const std::size_t c : confirmed) used[c] = 1;
      unused = Unused(evidence, used);
    }
    ExfatFoundVolume found;
    found.volume = *volume;
    found.how.origin = region.from_backup ? ExfatFoundOrigin::kBackupBootSector : ExfatFoundOrigin::kBootSector;
    found.how.boot_sector = region.from_backup ? start + kBackupRegionSectors * region.boot.Scale() : start;
    found.how.checksum_ok = region.checksum_ok;
    found.how.confirmed = confirmed.size();
    volumes.push_back(std::move(found));
  }
  return volumes;
}

std::vector<ExfatFoundVolume> InferExfatVolumes(const ExfatEvidence& evidence, const ExfatMedium& medium,
                                                const std::vector<ExfatFoundVolume>& found, std::vector<char>& used,
                                                ProgressBar* progress) {
  const auto& sets = evidence.Finds().sets;
  const std::size_t total = evidence.Pointers().size();
  if (progress != nullptr) progress->SetRange(0, total, 1);
  std::vector<ExfatFoundVolume> volumes;
  for (std::size_t round = 0; round < kMaxInferredVolumes; ++round) {
    const std::vector<std::size_t> unused = Unused(evidence, used);
    if (progress != nullptr) progress->Advance(0, total, total - unused.size(), 1);
    if (unused.size() < 2) break;
    std::optional<ExfatVolume> best;
    std::vector<std::size_t> best_confirmed;
    for (const std::uint64_t cluster_bytes : ClusterSizes(sets, unused)) {
      const auto per_cluster = static_cast<std::uint32_t>(cluster_bytes / 512);
      std::vector<std::size_t> whole;  // the pointers whose lengths are whole clusters of this size
      std::vector<std::uint32_t> targets;
      for (const std::size_t i : unused) {
        if (sets[i].set.data_length % cluster_bytes != 0) continue;
        whole.push_back(i);
        if (targets.empty() || targets.back() != sets[i].set.first_cluster)
          targets.push_back(sets[i].set.first_cluster);
      }
      for (const std::uint64_t heap : HeapCandidates(evidence.RunStarts(), targets, per_cluster)) {
        ExfatVolume volume = InferredVolume(medium, found, heap, per_cluster);
        std::vector<std::size_t> confirmed = evidence.Confirmed(volume, whole);
        if (confirmed.size() > best_confirmed.size()) {
          best = std::move(volume);
          best_confirmed = std::move(confirmed);
        }
      }
    }
    if (!best || best_confirmed.size() < 2) break;
    for (const std::size_t c : best_confirmed) used[c] = 1;
    ExfatFoundVolume volume;
    volume.volume = std::move(*best);
    volume.how.confirmed = best_confirmed.size();
    PlaceRoot(evidence, volume.volume);
    LocateFat(evidence, volume);
    volumes.push_back(std::move(volume));
  }
  return volumes;
}

}  // namespace pellora
