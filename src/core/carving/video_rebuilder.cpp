#include "carving/video_rebuilder.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <vector>

#include "carving/end_finder.hpp"
#include "carving/rebuilt_file.hpp"
#include "common/output_file.hpp"
#include "rebuild/video_rebuild.hpp"
#include "storage/extent_copy.hpp"
#include "storage/source.hpp"

namespace pellora {

bool IsRebuiltVideoType(std::string_view type_name) {
  std::string upper(type_name);
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
  for (const char* type : {"MP4", "MOV", "M4V", "3GP", "3G2"})
    if (upper == type) return true;
  return false;
}

bool VideoRebuilder::Claims(const FileType1& definition, std::span<const std::byte> head) {
  return IsRebuiltVideoType(definition.TypeName()) && LooksLikeIsoMedia(head) && StartsWith(head, "ftyp", 4);
}

bool VideoRebuilder::Rebuild(ClusterIndex& index, Source& medium, std::span<CarvedFile> files, RunStop& stop) {
  std::vector<std::uint64_t> starts;
  std::vector<std::uint64_t> limits;
  for (const CarvedFile& file : files) {
    starts.push_back(file.start);
    const auto maximum = static_cast<std::uint64_t>(std::max<std::int64_t>(0, file.definition->MaxSizeBytes()));
    const std::uint64_t end = index.Geometry().Offset(index.Geometry().count);
    limits.push_back(std::min(maximum, end > file.start ? end - file.start : 0));
  }
  VideoRebuild rebuild(index, medium);
  const std::vector<RebuiltVideo> videos = rebuild.RebuildAll(starts, limits, stop.Token());
  for (std::size_t i = 0; i < files.size(); ++i) {
    CarvedFile& file = files[i];
    const RebuiltVideo& video = videos[i];
    file.verdict = video.extents.verdict;
    if (!video.rebuilt) {
      // Kept as carved: nothing proves or disproves its bytes.
      file.verdict.kind = VerdictKind::kUnchecked;
      file.verdict.file_bytes = file.length;
      continue;
    }
    const std::vector<MediumRun>& runs = video.extents.runs;
    // The file as carved is already the file as rebuilt: nothing to write again.
    if (file.length == video.length && runs.size() == 1 && runs.front().offset == file.start) continue;
    switch (RewriteCarvedFile(medium, runs, file)) {
      case RebuiltWrite::kWritten:
        break;
      case RebuiltWrite::kMediumFailed:
        file.verdict = Verdict{.kind = VerdictKind::kUnchecked, .file_bytes = file.length, .bad = {}, .detail = {}};
        break;
      case RebuiltWrite::kDestinationFailed:
        file.verdict = Verdict{.kind = VerdictKind::kUnchecked, .file_bytes = file.length, .bad = {}, .detail = {}};
        return false;
    }
  }
  return true;
}

}  // namespace pellora
