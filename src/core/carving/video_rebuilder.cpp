#include "carving/video_rebuilder.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <vector>

#include "carving/end_finder.hpp"
#include "common/output_file.hpp"
#include "rebuild/video_rebuild.hpp"
#include "storage/extent_copy.hpp"
#include "storage/source.hpp"

namespace pellora {

namespace {

// Writes the runs of the medium, in order, into a new file beside `path`, then puts it in the
// place of `path`. False when the destination fails (nothing of `path` is lost then); a medium
// that ends before the runs do leaves `path` as it was too.
enum class WriteEnd { kWritten, kDestinationFailed, kMediumFailed };

WriteEnd WriteRuns(Source& medium, std::span<const MediumRun> runs, const std::filesystem::path& path) {
  const std::filesystem::path temporary = path.parent_path() / ("." + path.filename().string() + ".rebuilding");
  std::error_code ignored;
  std::filesystem::remove(temporary, ignored);
  OutputFile out;
  if (out.CreateNew(temporary) != 0) return WriteEnd::kDestinationFailed;
  std::vector<std::byte> buffer;
  bool destination_failed = false;
  const ContentSink sink([&](std::span<const std::byte> bytes) {
    if (out.Write(bytes)) return true;
    destination_failed = true;
    return false;
  });
  WriteEnd end = WriteEnd::kWritten;
  for (const MediumRun& run : runs) {
    std::uint64_t done = 0;
    if (medium.PlainFileDescriptor() >= 0) {
      done = out.CopyFrom(medium.PlainFileDescriptor(), run.offset, run.length);
      if (done != run.length && !CopyUnsupported(out.Error())) {
        end = IsOutOfSpace(out.Error()) || out.Error() != 0 ? WriteEnd::kDestinationFailed : WriteEnd::kMediumFailed;
        break;
      }
    }
    if (done == run.length) continue;
    const CopyEnd copied = CopyExtent(medium, run.offset + done, run.length - done, UINT64_MAX, buffer, sink);
    if (copied != CopyEnd::kComplete) {
      end = destination_failed ? WriteEnd::kDestinationFailed : WriteEnd::kMediumFailed;
      break;
    }
  }
  out.Close();
  if (end == WriteEnd::kWritten) {
    std::filesystem::rename(temporary, path, ignored);
    if (ignored) end = WriteEnd::kDestinationFailed;
  }
  if (end != WriteEnd::kWritten) std::filesystem::remove(temporary, ignored);
  return end;
}

}  // namespace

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
    switch (WriteRuns(medium, runs, file.path)) {
      case WriteEnd::kWritten:
        file.length = video.length;
        break;
      case WriteEnd::kMediumFailed:
        file.verdict = Verdict{.kind = VerdictKind::kUnchecked, .file_bytes = file.length, .bad = {}, .detail = {}};
        break;
      case WriteEnd::kDestinationFailed:
        file.verdict = Verdict{.kind = VerdictKind::kUnchecked, .file_bytes = file.length, .bad = {}, .detail = {}};
        return false;
    }
  }
  return true;
}

}  // namespace pellora
