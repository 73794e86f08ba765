// Listing directories from found entry sets.
#include "exfat/found_lister.hpp"

#include <algorithm>

#include "exfat/found_extents.hpp"
#include "exfat/upcase_table.hpp"

namespace pellora {

ExfatEntry ExfatFoundLister::MakeEntry(const ExfatEntrySet& set, std::uint64_t entry_sector) {
  ExfatEntry entry;
  entry.set = set;
  entry.extents = ResolveFoundExtents(fs_.volume, fat_, fs_.bitmap, set);
  // A folder with a FAT chain that did not resolve to one is read instead from what links_ gives
  // for its first cluster and needed clusters.
  if (set.Directory() && !set.NoFatChain() && entry.extents.rule != ExtentRule::kFatChain &&
      fs_.volume.InHeap(set.first_cluster) && entry.extents.needed > 0)
    entry.extents = links_.Linked(set.first_cluster, entry.extents.needed);
  entry.entry_sector = entry_sector;
  // A hash mismatch is recorded, not rejected; the hash uses the volume's up-case table.
  entry.name_hash_ok = ExfatNameHash(set.name_units, fs_.upcase) == set.name_hash;
  return entry;
}

ExfatDirectoryListing ExfatFoundLister::List(const ExfatExtents& directory, std::uint64_t length) {
  ExfatDirectoryListing listing;
  const ExfatVolume& v = fs_.volume;
  const std::uint64_t cluster_bytes = v.ClusterBytes();
  if (directory.runs.empty() || cluster_bytes == 0) return listing;
  // length is limited to the directory maximum and to what the runs hold.
  length = std::min({length, kExfatMaxDirectoryBytes, RunClusters(directory.runs) * cluster_bytes});
  if (listed_) listed_(directory.runs);
  const ExfatRun& run = directory.runs.front();
  // A first sector of 0 marks a cluster outside the heap and sends the listing to the medium.
  const std::uint64_t first = v.InHeap(run.first) ? v.ClusterSector(run.first) : 0;
  if (directory.runs.size() == 1 && first != 0 &&
      evidence_.Finds().Seen(first, first + (length + kSectorSize - 1) / kSectorSize)) {
    const auto [from, to] = evidence_.SetsIn(first * kSectorSize, first * kSectorSize + length);
    listing.end = DirectoryEnd::kEndOfData;
    // The scan saw the clusters and found no set in them: an empty directory.
    if (from == to) return listing;
    // When the first found set does not begin the directory, entries before it, such as a root's
    // system entries, may end it, so it is read from the medium.
    if (evidence_.Finds().sets[from].position != first * kSectorSize) return FromMedium(directory, length);
    for (std::size_t i = from; i < to; ++i) {
      const FoundExfatSet& found = evidence_.Finds().sets[i];
      listing.entries.push_back(MakeEntry(found.set, found.Sector()));
      // end_follows ends the listing at the end mark; later sets in the clusters are not listed.
      if (found.end_follows) {
        listing.end = DirectoryEnd::kEndMark;
        break;
      }
    }
    return listing;
  }
  return FromMedium(directory, length);
}

ExfatDirectoryListing ExfatFoundLister::FromMedium(const ExfatExtents& directory, std::uint64_t length) {
  ExfatDirectoryListing listing;
  DirectoryVisitor visit;
  visit.on_set = [&](const ExfatEntrySet& set, std::uint64_t sector) {
    listing.entries.push_back(MakeEntry(set, sector));
  };
  // The end reason comes from the read itself.
  listing.end = ReadDirectoryEntries(fs_.volume, directory.runs, length, visit);
  return listing;
}

}  // namespace pellora
