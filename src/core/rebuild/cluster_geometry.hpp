// Where the clusters of a searched range lie on the medium.
#pragma once

#include <cstdint>
#include <optional>

namespace pellora {

// The smallest and largest cluster a rebuild works with when no file system says.
inline constexpr std::uint32_t kMinInferredCluster = 4096;
inline constexpr std::uint32_t kMaxInferredCluster = 1u << 20;

// Cluster n spans the medium bytes [origin + n * cluster_bytes, origin + (n + 1) * cluster_bytes).
// Numbers count from the first whole cluster of the range, whatever the file system calls it.
struct ClusterGeometry {
  enum class Basis : std::uint8_t {
    kFileSystem,  // a readable boot sector at the start of the range gave it
    kInferred,    // where file starts lie agreed on it
    kFallback,    // too few starts to tell: the smallest cluster, at the phase of the first start
  };
  std::uint64_t origin = 0;
  std::uint32_t cluster_bytes = 0;
  std::uint64_t count = 0;  // clusters that lie whole inside the range
  Basis basis = Basis::kFallback;

  std::uint64_t Offset(std::uint64_t cluster) const { return origin + cluster * cluster_bytes; }
  // The cluster a medium offset lies in, if the range holds it.
  std::optional<std::uint64_t> ClusterOf(std::uint64_t offset) const {
    if (cluster_bytes == 0 || offset < origin) return std::nullopt;
    const std::uint64_t cluster = (offset - origin) / cluster_bytes;
    if (cluster >= count) return std::nullopt;
    return cluster;
  }
  // The cluster a medium offset begins, if it begins one.
  std::optional<std::uint64_t> ClusterStartingAt(std::uint64_t offset) const {
    if (cluster_bytes == 0 || offset < origin || (offset - origin) % cluster_bytes != 0) return std::nullopt;
    return ClusterOf(offset);
  }
  bool operator==(const ClusterGeometry&) const = default;
};

}  // namespace pellora
