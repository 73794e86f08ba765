// Listing directories of a volume from the entry sets a scan found, or from the medium where the
// scan did not see them whole.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "exfat/cluster_links.hpp"
#include "exfat/directory_reader.hpp"
#include "exfat/found_evidence.hpp"

namespace pellora {

class ExfatFoundLister {
 public:
  // Told the runs of every directory listed, so that the sets found in them can be given to it.
  using Listed = std::function<void(const std::vector<ExfatRun>& runs)>;

  ExfatFoundLister(const ExfatEvidence& evidence, const ExfatFileSystem& fs, const ExfatClusterLinks& links,
                   Listed listed = {})
      : evidence_(evidence), fs_(fs), links_(links), fat_(fs.volume), listed_(std::move(listed)) {}

  // The directory held by the extents, `length` bytes of it: from the sets the scan found when it
  // saw its clusters whole in one run and the first of them begins it, else read from the medium
  // (a directory in several runs, one the scan could not read, a root that begins with its system
  // entries: what comes before its first set may end it). Each set's data is placed as
  // ResolveFoundExtents does, and a folder whose chain is gone is read along the clusters that
  // continue its first one.
  ExfatDirectoryListing List(const ExfatExtents& directory, std::uint64_t length);

 private:
  ExfatEntry MakeEntry(const ExfatEntrySet& set, std::uint64_t entry_sector);
  ExfatDirectoryListing FromMedium(const ExfatExtents& directory, std::uint64_t length);

  const ExfatEvidence& evidence_;
  const ExfatFileSystem& fs_;
  const ExfatClusterLinks& links_;
  FatReader fat_;
  Listed listed_;
};

}  // namespace pellora
