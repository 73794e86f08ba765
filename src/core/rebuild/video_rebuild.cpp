#include "rebuild/video_rebuild.hpp"

#include <algorithm>
#include <cctype>
#include <numeric>

#include "rebuild/iso_boxes.hpp"
#include "rebuild/medium_bytes.hpp"
#include "storage/source.hpp"

namespace pellora {

namespace {

// Boxes before the media data: a file type box, a movie box, padding; never many.
constexpr int kMaxHeadBoxes = 64;
// Movie boxes found apart that are tried for one file.
constexpr int kMaxMovieTries = 64;
// Where a movie box's clusters do not follow one another: the places tried for the rest of it, and
// the bytes read for those tries, at most.
constexpr std::uint64_t kMaxMovieJumps = 256;
constexpr std::uint64_t kMovieTryBytes = 64ull << 20;

// The byte ranges of [0, length) that are not in the unproven ones.
std::vector<ByteRange> ProvenRanges(const std::vector<ByteRange>& unproven, std::uint64_t length) {
  std::vector<ByteRange> proven;
  std::uint64_t at = 0;
  for (const ByteRange& range : unproven) {
    if (range.begin > at) proven.push_back({at, range.begin});
    at = std::max(at, range.end);
  }
  if (at < length) proven.push_back({at, length});
  return proven;
}

// How many samples of a piece lie whole inside the proven ranges.
std::uint64_t CheckedSamples(const TrackTables& track, const MediaPiece& piece, const std::vector<ByteRange>& proven) {
  const std::uint64_t end = piece.offset + piece.size;
  const auto inside = [&](std::uint64_t begin, std::uint64_t stop) {
    const auto range =
        std::partition_point(proven.begin(), proven.end(), [&](const ByteRange& r) { return r.end <= begin; });
    return range != proven.end() && range->begin <= begin && stop <= range->end;
  };
  if (inside(piece.offset, end)) return piece.samples;
  if (piece.samples == 1) return 0;
  std::uint64_t checked = 0;
  if (track.constant_size != 0) {
    // Counted per proven range, not per sample: sound may hold millions of them.
    const std::uint64_t size = track.constant_size;
    for (const ByteRange& range : proven) {
      const std::uint64_t from = std::max(range.begin, piece.offset);
      const std::uint64_t to = std::min(range.end, end);
      if (from >= to) continue;
      const std::uint64_t first = (from - piece.offset + size - 1) / size;
      const std::uint64_t last = (to - piece.offset) / size;  // exclusive
      if (last > first) checked += last - first;
    }
    return checked;
  }
  std::uint64_t at = piece.offset;
  for (std::uint64_t i = 0; i < piece.samples; ++i) {
    const std::uint64_t size = track.SizeOf(piece.first_sample + i);
    if (inside(at, at + size)) ++checked;
    at += size;
  }
  return checked;
}

}  // namespace

bool IsRebuiltVideoType(std::string_view type_name) {
  std::string upper(type_name);
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
  for (const char* type : {"MP4", "MOV", "M4V", "3GP", "3G2"})
    if (upper == type) return true;
  return false;
}

bool NamedAsRebuiltVideo(std::string_view file_name) {
  const std::size_t dot = file_name.rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::string_view extension = file_name.substr(dot + 1);
  constexpr std::string_view kTwin = "LRV";
  const auto same = [](unsigned char a, unsigned char b) { return std::toupper(a) == b; };
  return IsRebuiltVideoType(extension) ||
         std::equal(extension.begin(), extension.end(), kTwin.begin(), kTwin.end(), same);
}

std::string SamplesCheckedText(std::uint64_t checked, std::uint64_t samples) {
  return std::to_string(checked) + " of " + std::to_string(samples) + " samples checked";
}

std::optional<Mp4Head> ReadMp4Head(Source& medium, std::uint64_t start, std::uint64_t limit, bool open_media_data) {
  Mp4Head head;
  std::uint64_t at = 0;
  for (int boxes = 0; boxes < kMaxHeadBoxes; ++boxes) {
    if (at >= limit || limit - at < 16) return std::nullopt;
    const auto header = ReadMediumBytes(medium, start + at, 16);
    if (!header) return std::nullopt;
    const auto size32 = BoxBe32(*header, 0);
    if (open_media_data && boxes > 0 && BoxBe32(*header, 4) == FourCc("mdat")) {
      const std::uint64_t header_bytes = *size32 == 1 ? 16 : 8;
      const std::uint64_t size = *size32 == 1 ? *BoxBe64(*header, 8) : *size32;
      head.data_begin = at + header_bytes;
      head.data_end = limit;
      head.data_end_told = size >= header_bytes && size <= limit - at;
      if (head.data_end_told) head.data_end = at + size;
      return head;
    }
    // A size of 0 says "to the end of the file": no end a rebuild can place.
    if (!size32 || *size32 == 0) return std::nullopt;
    std::uint64_t size = *size32;
    std::uint32_t header_bytes = 8;
    if (size == 1) {
      size = *BoxBe64(*header, 8);
      header_bytes = 16;
    }
    const std::uint32_t type = *BoxBe32(*header, 4);
    if (size < header_bytes || size > limit - at) return std::nullopt;
    if (boxes == 0 && type != FourCc("ftyp")) return std::nullopt;
    if (type == FourCc("mdat")) {
      head.data_begin = at + header_bytes;
      head.data_end = at + size;
      return head;
    }
    if (type == FourCc("moov")) {
      if (size > kMaxMovieBytes || head.movie_offset) return std::nullopt;
      auto movie = ReadMediumBytes(medium, start + at, size);
      if (!movie) return std::nullopt;
      head.movie = std::move(*movie);
      head.movie_offset = at;
    }
    at += size;
  }
  return std::nullopt;
}

VideoRebuild::VideoRebuild(ClusterIndex& index, Source& medium, ContinuationBudget budget)
    : index_(index),
      medium_(medium),
      budget_(budget),
      bytes_(medium),
      movies_(index.Boxes().size()),
      movie_used_(index.Boxes().size(), false) {}

std::shared_ptr<const MovieTables> VideoRebuild::MovieAt(std::size_t box) {
  if (!movies_[box]) {
    const FoundBox& found = index_.Boxes()[box];
    std::shared_ptr<const MovieTables> movie;
    if (found.size <= kMaxMovieBytes) {
      if (const auto bytes = ReadMediumBytes(medium_, found.offset, found.size)) {
        if (auto parsed = ParseMovie(*bytes)) movie = std::make_shared<const MovieTables>(std::move(*parsed));
      }
    }
    movies_[box] = std::move(movie);
  }
  return *movies_[box];
}

bool VideoRebuild::FirstClusterHolds(const Mp4Layout& layout, std::uint64_t first_cluster) {
  const ClusterGeometry& geometry = index_.Geometry();
  Mp4Checker checker(layout, geometry.cluster_bytes);
  PlacedBytes nothing(bytes_, geometry, {});
  checker.Prepare(0, nothing);
  CandidateCluster cluster(bytes_, geometry.Offset(first_cluster), geometry.cluster_bytes);
  return checker.Test(cluster).fit != ClusterFit::kBreaks;
}

// A movie box found apart whose clusters after its first are not the ones that follow: read along
// the free clusters after it, as a file system hands them out (once the files rebuilt before have
// taken theirs). Another file written in between (a photo) may hold clusters that the index cannot
// tell apart from free ones, so the rest of the box is tried from each of the free clusters after
// its first, nearest first, until the tables that come out are ones `accept` takes. The clusters
// are returned with the tables.
std::shared_ptr<const MovieTables> VideoRebuild::MovieAlongFreeClusters(
    std::size_t box, std::vector<std::uint64_t>& clusters, const std::function<bool(const MovieTables&)>& accept) {
  const ClusterGeometry& geometry = index_.Geometry();
  const FoundBox& found = index_.Boxes()[box];
  const std::uint64_t cluster_bytes = geometry.cluster_bytes;
  const auto first = geometry.ClusterOf(found.offset);
  if (!first || found.size > kMaxMovieBytes) return nullptr;
  const std::uint64_t phase = (found.offset - geometry.origin) % cluster_bytes;
  const std::uint64_t needed = (phase + found.size + cluster_bytes - 1) / cluster_bytes;
  if (needed < 2) return nullptr;
  const auto usable = [&](std::uint64_t c) { return index_.Free(c) && !index_.Occupied(c); };
  const auto head = ReadMediumBytes(medium_, found.offset, cluster_bytes - phase);
  if (!head) return nullptr;
  // Each try reads the rest of the box again: fewer tries for a larger box.
  const std::uint64_t tries = std::clamp<std::uint64_t>(kMovieTryBytes / found.size, 1, kMaxMovieJumps);
  std::uint64_t tried = 0;
  for (std::uint64_t from = *first + 1; from < geometry.count && tried < tries; ++from) {
    if (!usable(from)) continue;
    ++tried;
    std::vector<std::uint64_t> run{*first};
    for (std::uint64_t c = from; run.size() < needed && c < geometry.count; ++c)
      if (usable(c)) run.push_back(c);
    if (run.size() != needed) return nullptr;
    std::vector<std::byte> bytes(head->begin(), head->end());
    bytes.reserve(static_cast<std::size_t>(found.size));
    bool read = true;
    for (std::size_t i = 1; i < run.size() && read; ++i) {
      const std::uint64_t length = std::min<std::uint64_t>(cluster_bytes, found.size - bytes.size());
      const auto piece = ReadMediumBytes(medium_, geometry.Offset(run[i]), length);
      if (piece) bytes.insert(bytes.end(), piece->begin(), piece->end());
      read = piece.has_value();
    }
    if (!read) continue;
    auto movie = ParseMovie(bytes);
    if (!movie || !accept(*movie)) continue;
    clusters = std::move(run);
    return std::make_shared<const MovieTables>(std::move(*movie));
  }
  return nullptr;
}

// The movie box of a file whose box comes after its media data: one found apart whose place in
// its cluster is where the media data ends in the file's, whose chunks fill that media data, and
// whose first samples check in the file's first cluster. along_free: the box's clusters are read
// along the free ones instead of side by side.
bool VideoRebuild::PairMovieAfterData(Plan& plan, const Mp4Head& head, bool along_free, std::string& why) {
  const ClusterGeometry& geometry = index_.Geometry();
  const std::uint64_t cluster_bytes = geometry.cluster_bytes;
  const std::uint64_t phase = head.data_end % cluster_bytes;
  std::vector<std::size_t> candidates;
  const std::span<const FoundBox> boxes = index_.Boxes();
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    const FoundBox& box = boxes[i];
    if (movie_used_[i] || box.type != FourCc("moov") || box.offset < geometry.origin) continue;
    if ((box.offset - geometry.origin) % cluster_bytes != phase) continue;
    if (!geometry.ClusterOf(box.offset) || !geometry.ClusterOf(box.offset + box.size - 1)) continue;
    candidates.push_back(i);
  }
  // Nearest first, those after the file's start before those before it.
  std::stable_sort(candidates.begin(), candidates.end(), [&](std::size_t a, std::size_t b) {
    const auto key = [&](std::size_t i) {
      const std::uint64_t offset = boxes[i].offset;
      return std::pair{offset < plan.start, offset < plan.start ? plan.start - offset : offset - plan.start};
    };
    return key(a) < key(b);
  });
  struct Choice {
    std::size_t box = 0;
    std::shared_ptr<const MovieTables> movie;
    MediaLayout media;
    std::vector<std::uint64_t> clusters;
    bool fills = false;
  };
  std::optional<Choice> chosen;
  int tries = 0;
  for (const std::size_t i : candidates) {
    if (++tries > kMaxMovieTries) break;
    std::vector<std::uint64_t> clusters;
    std::optional<MediaLayout> media;
    // The box's tables fit the file: its chunks lie in the file's media data and its first samples
    // check in the file's first cluster.
    const auto fits = [&](const MovieTables& tables) {
      media = LayOut(tables, head.data_begin, head.data_end);
      if (!media) return false;
      Mp4Layout layout;
      layout.movie = std::shared_ptr<const MovieTables>(std::shared_ptr<const MovieTables>{}, &tables);
      layout.media = *media;
      layout.data_begin = head.data_begin;
      layout.data_end = head.data_end;
      layout.length = head.data_end + boxes[i].size;
      return FirstClusterHolds(layout, plan.first_cluster);
    };
    std::shared_ptr<const MovieTables> movie;
    if (along_free) {
      movie = MovieAlongFreeClusters(i, clusters, fits);
    } else {
      movie = MovieAt(i);
      if (!movie || !fits(*movie)) continue;
      const std::uint64_t first = *geometry.ClusterOf(boxes[i].offset);
      const std::uint64_t last = *geometry.ClusterOf(boxes[i].offset + boxes[i].size - 1);
      for (std::uint64_t c = first; c <= last; ++c) clusters.push_back(c);
    }
    if (!movie) continue;
    const bool fills = media->first == head.data_begin && media->end == head.data_end;
    if (!chosen || (fills && !chosen->fills)) chosen = Choice{i, movie, *media, std::move(clusters), fills};
    if (chosen->fills) break;
  }
  if (!chosen) {
    why = candidates.empty() ? "no movie box found for it" : "no movie box found fits it";
    return false;
  }
  const FoundBox& box = boxes[chosen->box];
  Mp4Layout& layout = plan.layout;
  layout.movie = chosen->movie;
  layout.media = std::move(chosen->media);
  layout.data_begin = head.data_begin;
  layout.data_end = head.data_end;
  layout.movie_offset = head.data_end;
  layout.movie_size = box.size;
  layout.length = head.data_end + box.size;
  if (const std::span<const std::byte> header = bytes_.Get(box.offset, box.header_bytes); !header.empty())
    layout.literals.push_back({head.data_end, std::vector<std::byte>(header.begin(), header.end())});
  const std::uint64_t first_fixed = head.data_end / cluster_bytes;
  if (first_fixed == 0 && chosen->clusters.front() != plan.first_cluster) {
    why = "no movie box found fits it";
    return false;
  }
  for (std::size_t i = 0; i < chosen->clusters.size(); ++i) {
    const std::uint64_t file_cluster = first_fixed + i;
    if (!plan.fixed.empty() && plan.fixed.back().medium_cluster + plan.fixed.back().count == chosen->clusters[i] &&
        plan.fixed.back().file_cluster + plan.fixed.back().count == file_cluster) {
      ++plan.fixed.back().count;
    } else {
      plan.fixed.push_back({file_cluster, chosen->clusters[i], 1});
    }
  }
  movie_used_[chosen->box] = true;
  plan.movie_box = chosen->box;
  return true;
}

std::optional<VideoRebuild::Plan> VideoRebuild::MakePlan(std::uint64_t start, std::uint64_t limit, bool along_free,
                                                         std::string& why) {
  const ClusterGeometry& geometry = index_.Geometry();
  Plan plan;
  plan.start = start;
  const auto first = geometry.ClusterStartingAt(start);
  if (!first) {
    why = "it does not begin a cluster";
    return std::nullopt;
  }
  plan.first_cluster = *first;
  const auto head = ReadMp4Head(medium_, start, limit);
  if (!head) {
    why = "its boxes cannot be followed";
    return std::nullopt;
  }
  if (head->movie_offset) {
    auto movie = ParseMovie(head->movie);
    const auto media = movie ? LayOut(*movie, head->data_begin, head->data_end) : std::nullopt;
    if (!media) {
      why = "its movie box does not hold together";
      return std::nullopt;
    }
    plan.layout.movie = std::make_shared<const MovieTables>(std::move(*movie));
    plan.layout.media = *media;
    plan.layout.data_begin = head->data_begin;
    plan.layout.data_end = head->data_end;
    plan.layout.movie_offset = *head->movie_offset;
    plan.layout.movie_size = head->movie.size();
    plan.layout.length = head->data_end;
    // The clusters wholly before the media data were read as one piece and held together.
    const std::uint64_t head_clusters = head->data_begin / geometry.cluster_bytes;
    if (head_clusters >= 2) plan.fixed.push_back({1, plan.first_cluster + 1, head_clusters - 1});
  } else if (!PairMovieAfterData(plan, *head, along_free, why)) {
    return std::nullopt;
  }
  // A movie box found apart adds its size after the media data: the file must still end within
  // its limit (a deleted clip's entry gives its length).
  if (plan.layout.length > limit) {
    if (plan.movie_box) movie_used_[*plan.movie_box] = false;
    why = "its movie box makes it longer than it can be";
    return std::nullopt;
  }
  const std::uint64_t data = std::max<std::uint64_t>(1, plan.layout.data_end - plan.layout.data_begin);
  plan.density = static_cast<double>(plan.layout.media.video_samples) / static_cast<double>(data);
  return plan;
}

RebuiltVideo VideoRebuild::Rebuild(const Plan& plan, std::stop_token stop) {
  const ClusterGeometry& geometry = index_.Geometry();
  const Mp4Layout& layout = plan.layout;
  RebuiltVideo video;
  video.start = plan.start;
  video.samples = layout.media.samples;
  Mp4Checker checker(layout, geometry.cluster_bytes);
  ContinuationRequest request;
  request.first_cluster = plan.first_cluster;
  request.length = layout.length;
  request.fixed = plan.fixed;
  request.budget = budget_;
  request.stop = stop;
  video.placement = FindContinuation(index_, bytes_, checker, request);
  const std::uint64_t clusters = (layout.length + geometry.cluster_bytes - 1) / geometry.cluster_bytes;
  if (video.placement.stopped || video.placement.clusters.size() != clusters) {
    video.extents.verdict.detail = "its rebuild did not end";
    return video;
  }
  video.rebuilt = true;
  video.length = layout.length;
  video.extents.runs = ByteRuns(geometry, video.placement, layout.length);
  const std::vector<ByteRange> unproven = UnprovenRanges(index_, video.placement, layout.length);
  const std::vector<ByteRange> proven = ProvenRanges(unproven, layout.length);
  for (const MediaPiece& piece : layout.media.pieces)
    video.checked_samples += CheckedSamples(layout.movie->tracks[piece.track], piece, proven);
  Verdict& verdict = video.extents.verdict;
  verdict.file_bytes = layout.length;
  verdict.detail = SamplesCheckedText(video.checked_samples, video.samples);
  if (unproven.empty() && video.checked_samples == video.samples) {
    verdict.kind = VerdictKind::kWhole;
  } else {
    verdict.kind = VerdictKind::kDamaged;
    verdict.bad = unproven;
  }
  Hold(video, true);
  return video;
}

// What the checks proved is this file's. The rest stays in the pool: a silent cluster at the end of
// a run may as well be another file's, and that file's checks may claim it.
void VideoRebuild::Hold(const RebuiltVideo& video, bool hold) {
  if (!video.rebuilt) return;
  const std::vector<bool> proven = video.placement.Proven(index_);
  for (std::size_t i = 0; i < proven.size(); ++i) {
    if (!proven[i]) continue;
    if (hold) {
      index_.Take(video.placement.clusters[i], 1);
    } else {
      index_.Release(video.placement.clusters[i], 1);
    }
  }
}

std::vector<RebuiltVideo> VideoRebuild::RebuildAll(std::span<const std::uint64_t> starts,
                                                   std::span<const std::uint64_t> limits, std::stop_token stop) {
  std::vector<RebuiltVideo> videos(starts.size());
  std::vector<std::optional<Plan>> kept(starts.size());
  const auto limit = [&](std::size_t i) { return i < limits.size() ? limits[i] : UINT64_MAX; };
  const auto densest_first = [&](const std::vector<std::optional<Plan>>& plans) {
    std::vector<std::size_t> order(starts.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      const double da = plans[a] ? plans[a]->density : -1;
      const double db = plans[b] ? plans[b]->density : -1;
      return da > db;
    });
    return order;
  };
  // Round one: the movie boxes that lie in one piece. Round two, once those files have taken their
  // clusters: the others, read along the clusters left free.
  for (const bool along_free : {false, true}) {
    std::vector<std::optional<Plan>> plans(starts.size());
    for (std::size_t i = 0; i < starts.size(); ++i) {
      if (videos[i].rebuilt) continue;
      videos[i].start = starts[i];
      std::string why;
      plans[i] = MakePlan(starts[i], limit(i), along_free, why);
      if (!plans[i]) videos[i].extents.verdict.detail = why;
    }
    for (const std::size_t i : densest_first(plans)) {
      if (!plans[i] || stop.stop_requested()) continue;
      videos[i] = Rebuild(*plans[i], stop);
      kept[i] = std::move(plans[i]);
    }
  }
  // Round three: a file that is not whole is walked again now that every other file holds what its
  // checks proved (where its run ended, silent, is often where another file's checks went on). The
  // walk that proves more stays.
  for (const std::size_t i : densest_first(kept)) {
    if (!kept[i] || !videos[i].rebuilt || videos[i].extents.verdict.kind == VerdictKind::kWhole ||
        stop.stop_requested())
      continue;
    Hold(videos[i], false);
    RebuiltVideo again = Rebuild(*kept[i], stop);
    if (again.rebuilt && again.checked_samples > videos[i].checked_samples) {
      videos[i] = std::move(again);
    } else {
      Hold(again, false);
      Hold(videos[i], true);
    }
  }
  return videos;
}

}  // namespace pellora
