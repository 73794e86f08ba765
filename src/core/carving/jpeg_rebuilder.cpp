#include "carving/jpeg_rebuilder.hpp"

#include <algorithm>

#include "carving/length_caps.hpp"
#include "carving/rebuilt_file.hpp"

namespace pellora {

void RebuildPhotosIn(CarvingEngine& engine, JpegRebuilder& photos, const CarvingOptions& options,
                     std::optional<ClusterIndexSetup> index_setup) {
  if (!options.rebuild_photos || !options.cut_at_format_end || !index_setup) return;
  engine.KeepClusterIndex(std::move(*index_setup));
  engine.AddRebuilder(photos);
}

bool JpegRebuilder::ClaimsFinished(const CarvedFile& file) {
  // A photo that broke in its scans, and whose run was read to where it broke: its headers are
  // there to decode the rest.
  return file.jpeg && file.jpeg->outcome == JpegOutcome::kBroken && file.jpeg->fault_scan > 0 &&
         file.verdict.kind == VerdictKind::kDamaged;
}

void JpegRebuilder::SeeRange(std::uint64_t begin, std::uint64_t end) { map_ = ScanDataMap(begin, end); }

void JpegRebuilder::SeeChunk(std::uint64_t offset, std::span<const std::byte> bytes) { map_.Note(offset, bytes); }

bool JpegRebuilder::Rebuild(ClusterIndex& index, Source& medium, std::span<CarvedFile> files, RunStop& stop) {
  const std::vector<std::uint64_t> candidates = JpegCandidates(index, map_);
  const ClusterGeometry& geometry = index.Geometry();
  const std::uint64_t range_end = geometry.Offset(geometry.count);
  // What each photo's run holds of it for sure is its own: no other photo is carried on there.
  for (const CarvedFile& file : files) {
    const std::uint64_t kept = JpegKeptLength(geometry, map_, file.start, *file.jpeg, budget_);
    const auto first = geometry.ClusterOf(file.start);
    const auto last = kept > 0 ? geometry.ClusterOf(file.start + kept - 1) : std::nullopt;
    // The cluster the kept bytes end in is shared with where the photo breaks, unless it is whole.
    if (first && last && *last > *first) index.Take(*first, *last - *first);
  }
  for (CarvedFile& file : files) {
    if (stop.Requested()) break;
    const auto maximum = static_cast<std::uint64_t>(std::max<std::int64_t>(0, file.definition->MaxSizeBytes()));
    const std::uint64_t limit = std::min(
        {maximum, PlausibleLength(file.definition->TypeName()), range_end > file.start ? range_end - file.start : 0});
    ++sought_;
    const JpegRebuild photo =
        RebuildJpeg(index, medium, candidates, map_, file.start, limit, *file.jpeg, budget_, stop.Token());
    if (!photo.complete) continue;
    switch (RewriteCarvedFile(medium, photo.runs, file)) {
      case RebuiltWrite::kWritten:
        break;
      case RebuiltWrite::kMediumFailed:
        continue;
      case RebuiltWrite::kDestinationFailed:
        return false;
    }
    ++rebuilt_;
    file.length = photo.length;
    file.verdict = JpegVerdict(photo.check, photo.length);
    file.verdict.detail = "rebuilt from " + std::to_string(photo.runs.size()) + " pieces";
    file.pieces = photo.runs.size();
    file.jpeg = photo.check;
    // Its clusters are no other photo's.
    for (const MediumRun& run : photo.runs) {
      const auto first = geometry.ClusterOf(run.offset);
      const auto last = geometry.ClusterOf(run.offset + run.length - 1);
      if (first && last) index.Take(*first, *last - *first + 1);
    }
  }
  return true;
}

}  // namespace pellora
