// Reading a file's content from the clusters its entry set leads to.
#pragma once

#include <cstdint>

#include "exfat/directory_reader.hpp"
#include "storage/extent_copy.hpp"

namespace pellora {

// Hands DataLength bytes to the sink: the first ValidDataLength of them read from the clusters,
// zeros after them (exFAT never wrote those). Extents that hold fewer clusters than the length
// needs end the copy with kReadFailed after what they hold. The device is read through one
// handle in runs of adjacent clusters, never past the volume's end.
CopyEnd CopyExfatFile(const ExfatVolume& volume, const ExfatExtents& extents, std::uint64_t data_length,
                      std::uint64_t valid_data_length, const ContentSink& sink);

// The same for an entry of a listing.
CopyEnd CopyExfatFile(const ExfatVolume& volume, const ExfatEntry& entry, const ContentSink& sink);

}  // namespace pellora
