/*
 * Rebuilds a file from runs of the medium into a hidden temporary beside the target, and renames
 * it over the target only when the head, the runs, the tail, the sync and the close have all
 * succeeded. A single ContentSink writes the bytes, feeds the optional hash and counts unreadable
 * sectors. A plain-file medium without a hash copies its runs through the kernel first.
 * RewriteCarvedFile then gives the carved file its new runs, length and digests.
 */
#include "carving/rebuilt_file.hpp"

#include <optional>
#include <system_error>
#include <vector>

#include "common/content_hash.hpp"
#include "common/output_file.hpp"
#include "storage/extent_copy.hpp"
#include "storage/source.hpp"

namespace pellora {

RebuiltWriteResult WriteRebuiltFile(Source& medium, std::span<const MediumRun> runs, const std::filesystem::path& path,
                                    ContentHash* hash, std::span<const std::byte> head,
                                    std::span<const std::byte> tail) {
  // For example, "a.mp4" becomes ".a.mp4.rebuilding"; a leftover from an earlier attempt is
  // removed so CreateNew can make it afresh.
  const std::filesystem::path temporary = path.parent_path() / ("." + path.filename().string() + ".rebuilding");
  std::error_code ignored;
  std::filesystem::remove(temporary, ignored);
  OutputFile out;
  if (out.CreateNew(temporary) != 0) return {.end = RebuiltWrite::kDestinationFailed};
  std::vector<std::byte> buffer;
  bool destination_failed = false;
  RebuiltWriteResult result;
  const ContentSink sink(
      [&](std::span<const std::byte> bytes) {
        if (out.Write(bytes)) {
          if (hash != nullptr) hash->Add(bytes);
          return true;
        }
        // This flag lets a later CopyExtent failure be reported as the destination's fault rather
        // than the medium's.
        destination_failed = true;
        return false;
      },
      [&](std::uint64_t bytes) { result.unreadable += bytes; });
  const auto write = [&](std::span<const std::byte> bytes) { return bytes.empty() || sink.write(bytes); };
  if (!write(head)) result.end = RebuiltWrite::kDestinationFailed;
  // The kernel's copy passes no bytes by here to be hashed.
  bool direct = medium.PlainFileDescriptor() >= 0 && hash == nullptr;
  for (const MediumRun& run : runs) {
    if (result.end != RebuiltWrite::kWritten) break;
    std::uint64_t done = 0;
    if (direct) {
      done = out.CopyFrom(medium.PlainFileDescriptor(), run.offset, run.length);
      if (done != run.length && IsOutOfSpace(out.Error())) {
        result.end = RebuiltWrite::kDestinationFailed;
        break;
      }
      // Any other failure may be the medium's (the kernel copy does not say which side failed):
      // the rest is read sector by sector, where an unreadable one is told apart from a write.
      if (done != run.length) direct = false;
    }
    if (done == run.length) continue;
    // This resumes after what the kernel copy managed: a 4096-byte run with 1024 bytes copied goes
    // on at offset+1024 for 3072 bytes.
    const CopyEnd copied = CopyExtent(medium, run.offset + done, run.length - done, UINT64_MAX, buffer, sink);
    if (copied != CopyEnd::kComplete) {
      result.end = destination_failed ? RebuiltWrite::kDestinationFailed : RebuiltWrite::kMediumFailed;
      break;
    }
  }
  if (result.end == RebuiltWrite::kWritten && !write(tail)) result.end = RebuiltWrite::kDestinationFailed;
  // A failure told only when the file is flushed or closed leaves it short of what it was handed.
  if (result.end == RebuiltWrite::kWritten && (out.Sync() != 0 || out.Close() != 0))
    result.end = RebuiltWrite::kDestinationFailed;
  // Closing here also covers the paths that failed before the checked close above.
  out.Close();
  if (result.end == RebuiltWrite::kWritten) {
    std::filesystem::rename(temporary, path, ignored);
    if (ignored) result.end = RebuiltWrite::kDestinationFailed;
  }
  if (result.end != RebuiltWrite::kWritten) {
    std::filesystem::remove(temporary, ignored);
    // A failed write leaves no file behind, so no unreadable bytes are reported for it.
    result.unreadable = 0;
  }
  return result;
}

void NoteUnreadable(Verdict& verdict, std::uint64_t unreadable) {
  if (unreadable == 0) return;
  verdict.kind = VerdictKind::kDamaged;
  const std::string note = std::to_string(unreadable) + " bytes could not be read";
  // For example, the detail "bad header" becomes "bad header; 512 bytes could not be read".
  verdict.detail = verdict.detail.empty() ? note : verdict.detail + "; " + note;
}

RebuiltWriteResult RewriteCarvedFile(Source& medium, std::span<const MediumRun> runs, CarvedFile& file) {
  std::optional<ContentHash> hash;
  // Hashing happens only when the file already had an MD5; without a hash, a plain-file medium can
  // use the kernel copy.
  if (!file.md5.empty()) hash.emplace();
  const RebuiltWriteResult written = WriteRebuiltFile(medium, runs, file.path, hash ? &*hash : nullptr);
  if (written.end != RebuiltWrite::kWritten) return written;
  file.runs.assign(runs.begin(), runs.end());
  // The length is the sum of the runs: runs of 4096 and 8192 give 12288.
  file.length = 0;
  for (const MediumRun& run : runs) file.length += run.length;
  if (hash) {
    file.md5 = hash->Md5();
    file.sha256 = hash->Sha256();
  }
  return written;
}

}  // namespace pellora
