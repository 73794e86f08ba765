// Video and Signature Search: MP4, MOV, M4V and 3GP files whose clusters lie scattered are rebuilt
// from their content once the pass has read the range, and written in place of the contiguous
// file, under the same name.
#pragma once

#include "carving/carving_engine.hpp"

namespace pellora {

class VideoRebuilder final : public PassRebuilder {
 public:
  bool Claims(const FileType1& definition, std::span<const std::byte> head) override;
  bool Rebuild(ClusterIndex& index, Source& medium, std::span<CarvedFile> files, RunStop& stop) override;
};

// The types whose files are rebuilt.
bool IsRebuiltVideoType(std::string_view type_name);

}  // namespace pellora
