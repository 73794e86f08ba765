#include "carving/rebuilt_file.hpp"

#include <optional>
#include <system_error>
#include <vector>

#include "common/content_hash.hpp"
#include "common/output_file.hpp"
#include "storage/extent_copy.hpp"
#include "storage/source.hpp"

namespace pellora {

RebuiltWrite WriteRebuiltFile(Source& medium, std::span<const MediumRun> runs, const std::filesystem::path& path,
                              ContentHash* hash, std::span<const std::byte> head, std::span<const std::byte> tail) {
  const std::filesystem::path temporary = path.parent_path() / ("." + path.filename().string() + ".rebuilding");
  std::error_code ignored;
  std::filesystem::remove(temporary, ignored);
  OutputFile out;
  if (out.CreateNew(temporary) != 0) return RebuiltWrite::kDestinationFailed;
  std::vector<std::byte> buffer;
  bool destination_failed = false;
  const ContentSink sink([&](std::span<const std::byte> bytes) {
    if (out.Write(bytes)) {
      if (hash != nullptr) hash->Add(bytes);
      return true;
    }
    destination_failed = true;
    return false;
  });
  const auto write = [&](std::span<const std::byte> bytes) { return bytes.empty() || sink.write(bytes); };
  RebuiltWrite end = write(head) ? RebuiltWrite::kWritten : RebuiltWrite::kDestinationFailed;
  for (const MediumRun& run : runs) {
    if (end != RebuiltWrite::kWritten) break;
    std::uint64_t done = 0;
    // The kernel's copy passes no bytes by here to be hashed.
    if (medium.PlainFileDescriptor() >= 0 && hash == nullptr) {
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
  if (end == RebuiltWrite::kWritten && !write(tail)) end = RebuiltWrite::kDestinationFailed;
  out.Close();
  if (end == RebuiltWrite::kWritten) {
    std::filesystem::rename(temporary, path, ignored);
    if (ignored) end = RebuiltWrite::kDestinationFailed;
  }
  if (end != RebuiltWrite::kWritten) std::filesystem::remove(temporary, ignored);
  return end;
}

RebuiltWrite RewriteCarvedFile(Source& medium, std::span<const MediumRun> runs, CarvedFile& file) {
  std::optional<ContentHash> hash;
  if (!file.md5.empty()) hash.emplace();
  const RebuiltWrite end = WriteRebuiltFile(medium, runs, file.path, hash ? &*hash : nullptr);
  if (end != RebuiltWrite::kWritten) return end;
  file.runs.assign(runs.begin(), runs.end());
  file.length = 0;
  for (const MediumRun& run : runs) file.length += run.length;
  if (hash) {
    file.md5 = hash->Md5();
    file.sha256 = hash->Sha256();
  }
  return end;
}

}  // namespace pellora
