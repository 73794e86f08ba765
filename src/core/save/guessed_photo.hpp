// A deleted photo whose chain is gone has its clusters guessed from its first on (FAT: one after
// another; exFAT: the free ones). A decode checks the guess; where it breaks, the piece search over
// the volume's free clusters picks the clusters that carry the photo on, and only a layout that
// decodes cleanly to its end is taken. The file keeps its name and folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <vector>

#include "found/found_volumes.hpp"
#include "model/file_list.hpp"
#include "rebuild/jpeg_check.hpp"

namespace pellora {

class SectorAccess;

// A JPEG by its name whose clusters the file system no longer names.
bool GuessedPhoto(const FileListRow& file, const FoundContent& content);

// A file's bytes as its content copies them, held in memory: nothing when it is not placed, is
// longer than most (unless first_part: then its first most bytes), or the stop came. Sectors that
// cannot be read come as zeros.
std::optional<std::vector<std::byte>> CopiedBytes(const FoundContent& content, std::uint64_t most, std::stop_token stop,
                                                  bool first_part = false);

// The decode of a photo's bytes. Where its extents place them on the device of its volume, they
// are read as the decode asks, so a check reads no further than where the picture breaks or ends;
// otherwise they are held in memory as its content copies them (sectors that cannot be read come as
// zeros, which the decode finds wrong). Nothing for a photo larger than a photo plausibly is, or
// when the stop came.
std::optional<JpegCheck> CheckPhotoContent(const FoundVolumes& volumes, SectorAccess& sectors, std::uint32_t volume,
                                           const FoundContent& content, std::stop_token stop);

// For a guessed photo: the verdict of the guess; and on a volume whose clusters' place is known (a
// Basic Search's, with the allocation its boot sector names; a Deep Search's, every cluster counted
// free), where the guess breaks and a rebuild decodes cleanly to the file's length, the
// rebuilt extents (rule rebuilt, with their verdict) and their copy in the place of the guess.
// Anything else is left as it was. True when content is a guessed photo's (its verdict is set).
bool PlaceGuessedPhoto(const FoundVolumes& volumes, SectorAccess& sectors, const FileListRow& file,
                       FoundContent& content, std::stop_token stop);

}  // namespace pellora
