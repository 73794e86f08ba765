#pragma once

#include <filesystem>
#include <optional>

#include "carving/carved_type_table.hpp"
#include "carving/carving_engine.hpp"
#include "carving/definition_file.hpp"

namespace pellora {

inline constexpr std::string_view kPhotoSearchFolder = "Photo Search";

// The two passes of Photo Search into mode_folder ("Pellora/Photo Search" of the destination): the
// General pass with the General photo set, then, when thorough is set and the search was not
// stopped, the Thorough pass with the Advance set. types is the type table (see ForPhoto). With
// keep_dates each photo takes the date its EXIF block says it was taken. With options.rebuild_photos
// and an index setup, the passes keep a cluster index of the range and rebuild the photos whose
// pieces lie scattered.
void RunPhotoPasses(CarvingServices services, const CarvingRange& range, const std::filesystem::path& mode_folder,
                    const PhotoDefinitions& photo, bool thorough, CarvedTypeTable& types,
                    const CarvingOptions& options = {}, bool keep_dates = false,
                    std::optional<ClusterIndexSetup> index_setup = std::nullopt);

}  // namespace pellora
