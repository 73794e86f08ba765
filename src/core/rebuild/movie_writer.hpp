// A new movie box for media data walked without one: the reference's sample descriptions, new
// sample tables for what the walk found, durations from the sample counts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "rebuild/media_data_walk.hpp"
#include "rebuild/reference_clip.hpp"

namespace pellora {

// The movie box (header included) for the walked samples of a file whose first byte lies at
// medium offset `file_start`; nothing when there is no picture or the reference's boxes do not
// hold together.
std::optional<std::vector<std::byte>> WriteMovie(const ReferenceClip& reference, const WalkedMedia& media,
                                                 std::uint64_t file_start);

// Seconds of the pictures at the reference's frame rate.
double WalkedSeconds(const ReferenceClip& reference, const WalkedMedia& media);

}  // namespace pellora
