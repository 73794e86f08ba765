#include "carving/rebuilt_file.hpp"

#include <system_error>
#include <vector>

#include "common/output_file.hpp"
#include "storage/extent_copy.hpp"
#include "storage/source.hpp"

namespace pellora {

RebuiltWrite WriteRebuiltFile(Source& medium, std::span<const MediumRun> runs, const std::filesystem::path& path,
                              std::span<const std::byte> head, std::span<const std::byte> tail) {
  const std::filesystem::path temporary = path.parent_path() / ("." + path.filename().string() + ".rebuilding");
  std::error_code ignored;
  std::filesystem::remove(temporary, ignored);
  OutputFile out;
  if (out.CreateNew(temporary) != 0) return RebuiltWrite::kDestinationFailed;
  std::vector<std::byte> buffer;
  bool destination_failed = false;
  const ContentSink sink([&](std::span<const std::byte> bytes) {
    if (out.Write(bytes)) return true;
    destination_failed = true;
    return false;
  });
  RebuiltWrite end = head.empty() || out.Write(head) ? RebuiltWrite::kWritten : RebuiltWrite::kDestinationFailed;
  for (const MediumRun& run : runs) {
    if (end != RebuiltWrite::kWritten) break;
    std::uint64_t done = 0;
    if (medium.PlainFileDescriptor() >= 0) {
      done = out.CopyFrom(medium.PlainFileDescriptor(), run.offset, run.length);
      if (done != run.length && !CopyUnsupported(out.Error())) {
        end = IsOutOfSpace(out.Error()) || out.Error() != 0 ? RebuiltWrite::kDestinationFailed
                                                            : RebuiltWrite::kMediumFailed;
        break;
      }
    }
    if (done == run.length) continue;
    const CopyEnd copied = CopyExtent(medium, run.offset + done, run.length - done, UINT64_MAX, buffer, sink);
    if (copied != CopyEnd::kComplete) {
      end = destination_failed ? RebuiltWrite::kDestinationFailed : RebuiltWrite::kMediumFailed;
      break;
    }
  }
  if (end == RebuiltWrite::kWritten && !tail.empty() && !out.Write(tail)) end = RebuiltWrite::kDestinationFailed;
  out.Close();
  if (end == RebuiltWrite::kWritten) {
    std::filesystem::rename(temporary, path, ignored);
    if (ignored) end = RebuiltWrite::kDestinationFailed;
  }
  if (end != RebuiltWrite::kWritten) std::filesystem::remove(temporary, ignored);
  return end;
}

}  // namespace pellora
