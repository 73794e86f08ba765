// Where a found file's bytes lie on its device.
#pragma once

#include <vector>

#include "found/found_volumes.hpp"
#include "model/extents.hpp"
#include "rebuild/continuation_search.hpp"

namespace pellora {

// The medium bytes a file's Extents name on a volume whose clusters lie at place, up to its length.
std::vector<MediumRun> MediumRunsOf(const Extents& extents, const ClusterPlace& place);

}  // namespace pellora
