/*
 * Rebuilds scattered or unfinished ISO-media videos during a carving pass. Claims selects files of
 * the rebuilt video types that start with an ftyp box. Rebuild passes every claimed file's start
 * and size limit to VideoRebuild in one batch. It then rewrites each carved file from the runs
 * found, or, for a clip that was not rebuilt, hands it to RebuildUnfinished. RebuildUnfinished
 * loads the reference clips once, rebuilds the clip with them, writes a NAME_rebuilt copy beside
 * it, and queues that copy in beside_ for TakeWrittenBeside. RebuildFoundClip does the same
 * unfinished rebuild for one file already on disk.
 */
#include "carving/video_rebuilder.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "carving/end_finder.hpp"
#include "carving/rebuilt_file.hpp"
#include "common/content_hash.hpp"
#include "common/output_file.hpp"
#include "rebuild/medium_bytes.hpp"
#include "rebuild/unfinished_video.hpp"
#include "rebuild/video_rebuild.hpp"
#include "storage/extent_copy.hpp"
#include "storage/source.hpp"

namespace pellora {

bool VideoRebuilder::Claims(const FileType1& definition, std::span<const std::byte> head) {
  // ISO media starts with an ftyp box whose type follows its 4-byte size; all three tests must
  // hold.
  return IsRebuiltVideoType(definition.TypeName()) && LooksLikeIsoMedia(head) && StartsWith(head, "ftyp", 4);
}

bool VideoRebuilder::Rebuild(ClusterIndex& index, Source& medium, std::span<CarvedFile> files, RunStop& stop) {
  std::vector<std::uint64_t> starts;
  std::vector<std::uint64_t> limits;
  for (const CarvedFile& file : files) {
    starts.push_back(file.start);
    const auto maximum = static_cast<std::uint64_t>(std::max<std::int64_t>(0, file.definition->MaxSizeBytes()));
    // Offset of the cluster count is the byte just past the last cluster; a start at or past it
    // gives a limit of 0.
    const std::uint64_t end = index.Geometry().Offset(index.Geometry().count);
    // Example: a maximum of 4 GiB, a geometry end at 10 GiB and a start at 9 GiB give a limit of 1
    // GiB.
    limits.push_back(std::min(maximum, end > file.start ? end - file.start : 0));
  }
  VideoRebuild rebuild(index, medium);
  // videos[i] is read for each file, so RebuildAll must return one result per start, in the same
  // order.
  const std::vector<RebuiltVideo> videos = rebuild.RebuildAll(starts, limits, stop.Token());
  for (std::size_t i = 0; i < files.size(); ++i) {
    CarvedFile& file = files[i];
    const RebuiltVideo& video = videos[i];
    // Taken from the extents first; the branches below may replace it.
    file.verdict = video.extents.verdict;
    if (!video.rebuilt) {
      // Kept as carved: nothing proves or disproves its bytes. Its movie box may never have been
      // written: then a clip of the same camera tells how to read it.
      file.verdict.kind = VerdictKind::kUnchecked;
      file.verdict.file_bytes = file.length;
      // RebuildUnfinished returns false only when the destination failed, which ends the whole
      // rebuild.
      if (!RebuildUnfinished(index, medium, files, i, stop)) return false;
      continue;
    }
    const std::vector<MediumRun>& runs = video.extents.runs;
    // The file as carved is already the file as rebuilt: nothing to write again.
    if (file.length == video.length && runs.size() == 1 && runs.front().offset == file.start) continue;
    const RebuiltWriteResult written = RewriteCarvedFile(medium, runs, file);
    switch (written.end) {
      case RebuiltWrite::kWritten:
        NoteUnreadable(file.verdict, written.unreadable);
        break;
      // A medium read failure leaves the file as carved, unchecked, and the pass goes on.
      case RebuiltWrite::kMediumFailed:
        file.verdict = Verdict{.kind = VerdictKind::kUnchecked, .file_bytes = file.length, .bad = {}, .detail = {}};
        break;
      case RebuiltWrite::kDestinationFailed:
        file.verdict = Verdict{.kind = VerdictKind::kUnchecked, .file_bytes = file.length, .bad = {}, .detail = {}};
        // A destination failure stops at this file, leaving the rest untouched.
        return false;
    }
  }
  return true;
}

std::filesystem::path RebuiltBesidePath(const std::filesystem::path& found) {
  // Example: /out/clip.MP4 gives /out/clip_rebuilt.MP4, then clip_rebuilt_2.MP4,
  // clip_rebuilt_3.MP4 and so on while those exist.
  const std::string stem = found.stem().string() + "_rebuilt";
  const std::string extension = found.extension().string();
  std::filesystem::path path = found.parent_path() / (stem + extension);
  // The error_code overload makes a failed existence check count as absent instead of throwing.
  std::error_code error;
  // Never over a file that is there: it may be what an earlier run rebuilt.
  for (int n = 2; std::filesystem::exists(path, error) && n < 10000; ++n)
    path = found.parent_path() / (stem + "_" + std::to_string(n) + extension);
  return path;
}

bool VideoRebuilder::RebuildUnfinished(ClusterIndex& index, Source& medium, std::span<CarvedFile> files, std::size_t i,
                                       RunStop& stop) {
  CarvedFile& file = files[i];
  // The references are loaded at the first unfinished clip and reused for every later one handled
  // by this rebuilder.
  if (!references_) {
    // The clips the person pointed at first, then every movie box the pass met on the card.
    references_.emplace();
    for (const std::filesystem::path& path : reference_videos_) {
      int error = 0;
      const auto source = FileSource::Open(path, &error);
      // References that cannot be opened or read are skipped without a message.
      auto clip = source ? ReadReferenceFile(*source) : std::nullopt;
      if (clip) references_->push_back(std::move(*clip));
    }
    for (const FoundBox& box : index.Boxes()) {
      // Boxes above kMaxMovieBytes are skipped, and once a stop is requested every remaining box
      // is skipped.
      if (box.type != FourCc("moov") || box.size > kMaxMovieBytes || stop.Requested()) continue;
      const auto bytes = ReadMediumBytes(medium, box.offset, box.size);
      auto clip = bytes ? ReadReferenceMovie(*bytes) : std::nullopt;
      if (!clip) continue;
      // Clips taken from the card record where their movie box lies.
      clip->medium_offset = box.offset;
      references_->push_back(std::move(*clip));
    }
  }
  // The clip ends at the latest where the next video found begins.
  std::uint64_t limit = medium.SizeBytes() > file.start ? medium.SizeBytes() - file.start : 0;
  const auto maximum = file.definition->MaxSizeBytes();
  // A maximum of 0 or below sets no cap here.
  if (maximum > 0) limit = std::min(limit, static_cast<std::uint64_t>(maximum));
  for (const CarvedFile& other : files)
    if (other.start > file.start) limit = std::min(limit, other.start - file.start);
  // Example: a start at 1,000,000 with the next found video at 1,500,000 on an 8 GB medium gives a
  // limit of 500,000.
  const UnfinishedVideo video = RebuildUnfinishedVideo(medium, file.start, limit, *references_, stop.Token());
  // A clip that does not lack its movie box keeps the verdict set by Rebuild.
  if (video.end == UnfinishedEnd::kNotUnfinished) return true;
  if (video.end != UnfinishedEnd::kRebuilt) {
    file.verdict.detail = std::string(kNoMovieBoxText) + ", " + video.detail;
    return true;
  }
  const std::filesystem::path path = RebuiltBesidePath(file.path);
  // The rebuilt media data is one run on the medium.
  const MediumRun data[] = {video.data};
  // Digests of the bytes written when the carved file has them (a report was asked for).
  std::optional<ContentHash> hash;
  // A non-empty md5 means digests were computed for the carved file, so they are computed for the
  // rebuilt one too.
  if (!file.md5.empty()) hash.emplace();
  const RebuiltWriteResult written =
      WriteRebuiltFile(medium, data, path, hash ? &*hash : nullptr, video.head, video.movie);
  switch (written.end) {
    case RebuiltWrite::kWritten:
      break;
    case RebuiltWrite::kMediumFailed:
      // The medium could not be read: nothing is written beside the clip, and the pass goes on.
      file.verdict.detail = std::string(kNoMovieBoxText) + ", not rebuilt: the medium could not be read";
      return true;
    case RebuiltWrite::kDestinationFailed:
      // Only a destination failure returns false, stopping Rebuild.
      return false;
  }
  file.verdict.detail =
      std::string(kNoMovieBoxText) + ", " + video.detail + " beside it as " + path.filename().string();
  // A new entry describing the file written beside, reported through TakeWrittenBeside.
  CarvedFile rebuilt;
  rebuilt.definition = file.definition;
  rebuilt.row = file.row;
  rebuilt.name = path.filename().string();
  rebuilt.path = path;
  rebuilt.start = file.start;
  rebuilt.length = video.Length();
  rebuilt.rebuilder = this;
  // Partial: the camera stopped writing it; what it holds walked sample by sample.
  rebuilt.verdict =
      Verdict{.kind = VerdictKind::kDamaged, .file_bytes = rebuilt.length, .bad = {}, .detail = video.detail};
  NoteUnreadable(rebuilt.verdict, written.unreadable);
  // Its head (its media data box's size set anew) and its media data lie on the medium; the new
  // movie box after them does not.
  rebuilt.runs = {{file.start, video.head.size()}, video.data};
  // Two pieces: the head and the media data.
  rebuilt.pieces = rebuilt.runs.size();
  if (hash) {
    rebuilt.md5 = hash->Md5();
    rebuilt.sha256 = hash->Sha256();
  }
  // Kept until TakeWrittenBeside moves the whole list out.
  beside_.push_back(std::move(rebuilt));
  return true;
}

FoundClipRebuild RebuildFoundClip(const std::filesystem::path& found, std::span<const std::filesystem::path> references,
                                  std::stop_token stop) {
  FoundClipRebuild result;
  std::vector<ReferenceClip> clips;
  for (const std::filesystem::path& path : references) {
    int error = 0;
    const auto source = FileSource::Open(path, &error);
    auto clip = source ? ReadReferenceFile(*source) : std::nullopt;
    if (clip) clips.push_back(std::move(*clip));
  }
  // Without a usable reference the found file is not even opened.
  if (clips.empty()) {
    result.text = "The reference video has no index that can be read (an MP4 or MOV with H.264 or H.265 video).";
    return result;
  }
  int error = 0;
  const auto file = FileSource::Open(found, &error);
  if (!file) {
    result.text = "The video found could not be read.";
    return result;
  }
  // The file itself acts as the medium, from offset 0 to its full size.
  const UnfinishedVideo video = RebuildUnfinishedVideo(*file, 0, file->SizeBytes(), clips, stop);
  if (video.end == UnfinishedEnd::kNotUnfinished) {
    result.text = "The video found is not one without its index: nothing to rebuild.";
    return result;
  }
  if (video.end != UnfinishedEnd::kRebuilt) {
    result.text = video.detail;
    return result;
  }
  const std::filesystem::path path = RebuiltBesidePath(found);
  const MediumRun data[] = {video.data};
  // No digests are computed for a clip rebuilt this way.
  if (WriteRebuiltFile(*file, data, path, nullptr, video.head, video.movie).end != RebuiltWrite::kWritten) {
    result.text = "The rebuilt video could not be written beside the one found.";
    return result;
  }
  result.written = true;
  result.path = path;
  result.bytes = video.Length();
  result.text = video.detail;
  return result;
}

}  // namespace pellora
