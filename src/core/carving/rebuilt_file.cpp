#include "carving/rebuilt_file.hpp"

#include <system_error>
#include <vector>

#include "common/output_file.hpp"
#include "storage/extent_copy.hpp"
#include "storage/source.hpp"

namespace pellora {

RebuiltWrite WriteRebuiltFile(Source& medium, std::span<const MediumRun> runs, const std::filesystem::path& path) {
  const std::filesystem::path temporary = path.parent_path() / ("." + path.filename().string() + ".rebuilding");
  std::error_code ignored;
  std::filesystem::remove(temporary, ignored);
  OutputFile out;
  if (out.CreateNew(temporary) != 0) return RebuiltWrite::kDestinationFailed;
  bool destination_failed = false;
  const ContentSink sink([&](std::span<const std::byte> bytes) {
    if (out.Write(bytes)) return true;
    destination_failed = true;
    return false;
  });
  std::vector<std::byte> buffer;
  RebuiltWrite end = RebuiltWrite::kWritten;
  for (const MediumRun& run : runs) {
    if (CopyExtent(medium, run.offset, run.length, UINT64_MAX, buffer, sink) != CopyEnd::kComplete) {
      end = destination_failed ? RebuiltWrite::kDestinationFailed : RebuiltWrite::kMediumFailed;
      break;
    }
  }
  out.Close();
  if (end == RebuiltWrite::kWritten) {
    std::filesystem::rename(temporary, path, ignored);
    if (ignored) end = RebuiltWrite::kDestinationFailed;
  }
  if (end != RebuiltWrite::kWritten) std::filesystem::remove(temporary, ignored);
  return end;
}

}  // namespace pellora
