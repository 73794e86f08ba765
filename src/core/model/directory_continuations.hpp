// The clusters a deleted FAT folder's directory goes on in, once its FAT chain is gone.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace pellora {

// For each folder whose directory the lost-folder scan found more clusters of, those clusters in
// order after its first one. Keyed by the Cluster0Start of the folder's partition and its first
// cluster, so that the folders of several partitions (Deep Search) keep theirs apart.
class DirectoryContinuations {
 public:
  using Key = std::pair<std::uint64_t, std::uint64_t>;  // (Cluster0Start, first cluster)

  void Set(std::uint64_t cluster0_start, std::uint64_t self, std::vector<std::uint32_t> clusters) {
    clusters_[{cluster0_start, self}] = std::move(clusters);
  }
  // The clusters that continue a folder's directory; nullptr when none were found.
  const std::vector<std::uint32_t>* Find(std::uint64_t cluster0_start, std::uint64_t self) const {
    const auto found = clusters_.find({cluster0_start, self});
    return found == clusters_.end() ? nullptr : &found->second;
  }
  bool Empty() const { return clusters_.empty(); }
  std::size_t Size() const { return clusters_.size(); }
  void Clear() { clusters_.clear(); }
  // Every folder's clusters, in the order of their keys.
  const std::map<Key, std::vector<std::uint32_t>>& All() const { return clusters_; }

 private:
  std::map<Key, std::vector<std::uint32_t>> clusters_;
};

}  // namespace pellora
