// What a walk from the root found out about the heap: clusters with known owners; and what names a
// lost folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "exfat/cluster_runs.hpp"
#include "exfat/timestamp.hpp"

namespace pellora {

// An entry set that names a folder by its first cluster: the evidence that places a lost folder.
struct ExfatFolderPointer {
  std::uint32_t holder = 0;     // first cluster of the directory that holds the entry set
  bool holder_reached = false;  // that directory was reached from the root (else it is a lost one)
  std::string name;
  bool deleted = false;
  ExfatTimestamp modified;

  bool operator==(const ExfatFolderPointer&) const = default;
};

class ExfatClaims {
 public:
  ExfatClaims() = default;
  explicit ExfatClaims(std::uint64_t cluster_end) : claimed_(cluster_end, false) {}

  // The clusters hold a folder or file the walk reached (clusters past the heap are let be).
  void Claim(const std::vector<ExfatRun>& runs);
  bool Claimed(std::uint64_t cluster) const { return cluster < claimed_.size() && claimed_[cluster]; }

 private:
  std::vector<bool> claimed_;
};

}  // namespace pellora
