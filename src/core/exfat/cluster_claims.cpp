// Keeping the clusters a walk found.
#include "exfat/cluster_claims.hpp"

#include <algorithm>

namespace pellora {

void ExfatClaims::Claim(const std::vector<ExfatRun>& runs) {
  for (const ExfatRun& run : runs) {
    const std::uint64_t end = std::min<std::uint64_t>(std::uint64_t{run.first} + run.count, claimed_.size());
    for (std::uint64_t c = run.first; c < end; ++c) claimed_[c] = true;
  }
}

}  // namespace pellora
