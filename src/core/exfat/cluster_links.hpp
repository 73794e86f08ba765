// Which directory clusters of a volume's heap continue which, as found entry sets tell it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "exfat/extents.hpp"
#include "exfat/file_system.hpp"
#include "exfat/found_evidence.hpp"

namespace pellora {

// What the found sets tell of one cluster of a volume's heap.
struct ExfatClusterInfo {
  std::uint32_t cluster = 0;
  std::uint64_t first = 0;     // byte offset of its first set
  std::uint64_t last_end = 0;  // byte offset where its last set ends (past the cluster: it runs on)
  bool has_end = false;        // one of its sets is followed by an end-of-directory entry
  bool named = false;          // a folder entry names it as a first cluster
};

// The clusters of the volume's heap that hold a found set, in cluster order, and which of them
// continues which directory cluster: the next one, when its first set begins where the sets of
// the one before end (the sets were found as one) and nothing names it as a folder of its own; the
// one its FAT entry names; or, the FAT being gone, the one whose first entries end a set that the
// other's last entries begin.
class ExfatClusterLinks {
 public:
  // named: first clusters of folders named elsewhere than by the found sets (by folders listed from
  // the medium), when there are such.
  ExfatClusterLinks(const ExfatEvidence& evidence, const ExfatFileSystem& fs,
                    const std::unordered_set<std::uint32_t>& named = {});

  // Every cluster a found set begins in, in cluster order.
  const std::vector<ExfatClusterInfo>& Clusters() const { return clusters_; }
  // Another cluster leads into this one.
  bool Continued(std::uint32_t cluster) const { return continued_.contains(cluster); }
  // A directory from its first cluster along the links, as many clusters as it needs at most.
  ExfatExtents Linked(std::uint32_t first, std::uint64_t needed) const;
  // The clusters given (indexes into Clusters(), in cluster order) as directories: each from a
  // cluster none of them continues, along the links; clusters left over (a loop of links) start
  // their own.
  std::vector<std::vector<ExfatRun>> Group(const std::vector<std::size_t>& clusters) const;

 private:
  void Survey(const ExfatEvidence& evidence, const std::unordered_set<std::uint32_t>& named);
  void Link();
  void Join(std::uint32_t from, std::uint32_t to);
  const ExfatClusterInfo* Info(std::uint32_t cluster) const;
  // The last (or first) bytes of a cluster, as many as an entry set crossing its edge may need.
  std::vector<std::byte> EdgeBytes(std::uint32_t cluster, bool last) const;

  const ExfatFileSystem& fs_;
  std::vector<ExfatClusterInfo> clusters_;  // in cluster order
  std::unordered_map<std::uint32_t, std::uint32_t> next_;
  std::unordered_set<std::uint32_t> continued_;
};

}  // namespace pellora
