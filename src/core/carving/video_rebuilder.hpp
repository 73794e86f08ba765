// Video and Signature Search: MP4, MOV, M4V and 3GP files whose clusters lie scattered are rebuilt
// from their content once the pass has read the range, and written in place of the contiguous
// file, under the same name. A clip whose movie box was never written is rebuilt with a whole clip
// of the same camera (one the person points at, or one found in the pass) and written beside it as
// NAME_rebuilt.MP4; the file as found stays as it is.
#pragma once

#include <filesystem>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "carving/carving_engine.hpp"
#include "rebuild/reference_clip.hpp"
#include "rebuild/video_rebuild.hpp"

namespace pellora {

class VideoRebuilder final : public PassRebuilder {
 public:
  explicit VideoRebuilder(std::vector<std::filesystem::path> reference_videos = {})
      : reference_videos_(std::move(reference_videos)) {}

  bool Claims(const FileType1& definition, std::span<const std::byte> head) override;
  bool Rebuild(ClusterIndex& index, Source& medium, std::span<CarvedFile> files, RunStop& stop) override;
  std::vector<CarvedFile> TakeWrittenBeside() override { return std::move(beside_); }

 private:
  // Rebuilds the unfinished clip among files[i]; false when the destination failed.
  bool RebuildUnfinished(ClusterIndex& index, Source& medium, std::span<CarvedFile> files, std::size_t i,
                         RunStop& stop);

  std::vector<std::filesystem::path> reference_videos_;
  std::optional<std::vector<ReferenceClip>> references_;  // read once a clip needs them
  std::vector<CarvedFile> beside_;
};

// A video found and written without its movie box, rebuilt from the file as written with the
// reference clips a person points at.
struct FoundClipRebuild {
  bool written = false;
  std::filesystem::path path;  // NAME_rebuilt.EXT beside the file, once written
  std::uint64_t bytes = 0;
  std::string text;  // "rebuilt: N frames, M seconds", or why it was not
};
FoundClipRebuild RebuildFoundClip(const std::filesystem::path& found, std::span<const std::filesystem::path> references,
                                  std::stop_token stop);

// Where the clip rebuilt from the file at `found` is written: NAME_rebuilt.EXT beside it, with a
// number after it where that name is taken.
std::filesystem::path RebuiltBesidePath(const std::filesystem::path& found);

}  // namespace pellora
