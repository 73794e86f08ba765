// A deleted file whose chain is gone has its clusters guessed (FAT: one after another from its
// first; exFAT: the free ones). What a rebuild from its content needs of the guess, and the rebuilt
// place handed to saving in the guess's stead.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "found/found_volumes.hpp"
#include "rebuild/cluster_index.hpp"
#include "rebuild/continuation_search.hpp"

namespace pellora {

class SectorAccess;
class Source;

// The file system numbers its first data cluster 2; the index numbers it 0.
inline constexpr std::uint64_t kFirstDataCluster = 2;

struct GuessedPlace {
  FileSystemClusters clusters;  // the volume's geometry and the clusters its live files hold
  std::shared_ptr<Source> medium;
  std::vector<MediumRun> guess;  // the guessed clusters as bytes of the medium, the last cut at the length
  std::uint64_t read_limit = std::numeric_limits<std::uint64_t>::max();
};

// The guess's place on the file's volume, where that volume tells where its clusters lie (or is a
// Basic Search's one volume, whose boot sector tells). Its live clusters are read from the file
// system at the start of the searched range when that is the volume itself. Nothing when the
// guess runs outside the volume's clusters or the device cannot be opened.
std::optional<GuessedPlace> ReadGuessedPlace(const FoundVolumes& volumes, SectorAccess& sectors,
                                             const FileListRow& file, const Extents& extents);

// The content takes the rebuilt pieces (medium runs in file order): rule rebuilt, the pieces as
// the file system's cluster runs (none when a piece does not start on a cluster, or one before the
// last does not fill its clusters), the verdict, and a copy that reads them.
void PlaceRebuilt(FoundContent& content, const GuessedPlace& place, std::vector<MediumRun> pieces, Verdict verdict);

}  // namespace pellora
