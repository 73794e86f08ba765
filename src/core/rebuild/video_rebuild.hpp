// Rebuilding MP4 and MOV videos whose clusters lie scattered: each start is paired with its movie
// box (in the file or found apart), and the file is walked cluster by cluster with the checks its
// sample tables allow.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "rebuild/cluster_index.hpp"
#include "rebuild/continuation_search.hpp"
#include "rebuild/mp4_checker.hpp"

namespace pellora {

class Source;

// The largest movie box read: a day of video at 60 frames a second has tables of a few tens of MiB.
inline constexpr std::uint64_t kMaxMovieBytes = 64ull << 20;

// What the first bytes of an MP4 or MOV file say, read as they lie on the medium.
struct Mp4Head {
  std::uint64_t data_begin = 0;  // the media data box's payload, as file offsets
  std::uint64_t data_end = 0;
  bool data_end_told = true;  // false: the media data box's size was 0 or ran past the limit
  // The movie box when it comes before the media data: its file offset and bytes.
  std::optional<std::uint64_t> movie_offset;
  std::vector<std::byte> movie;
};

// The boxes from the file type box to the media data box of the file at `start` (bytes read
// contiguously; a movie box before the media data read whole, up to kMaxMovieBytes). Nothing when
// they are not there or a size is 0 ("to the end"); with open_media_data, a media data box whose
// size is 0 or runs past the limit (a clip its camera never finished) is taken up to the limit.
std::optional<Mp4Head> ReadMp4Head(Source& medium, std::uint64_t start, std::uint64_t limit,
                                   bool open_media_data = false);

// One video, rebuilt or not.
struct RebuiltVideo {
  std::uint64_t start = 0;  // medium offset of its first byte
  bool rebuilt = false;     // false: no movie box fits it; the verdict says so
  std::uint64_t length = 0;
  RebuiltExtents extents;  // the runs of the file and the verdict
  std::uint64_t samples = 0;
  std::uint64_t checked_samples = 0;
  ContinuationResult placement;
};

class VideoRebuild {
 public:
  VideoRebuild(ClusterIndex& index, Source& medium, ContinuationBudget budget = {});

  // Rebuilds the videos that begin at these medium offsets (each at most `limits[i]` bytes long):
  // the densest first (most samples to check per byte), each taking its clusters out of the pool
  // before the next. The results come in the order of the starts.
  std::vector<RebuiltVideo> RebuildAll(std::span<const std::uint64_t> starts, std::span<const std::uint64_t> limits,
                                       std::stop_token stop);

 private:
  struct Plan {
    std::uint64_t start = 0;
    std::uint64_t first_cluster = 0;
    Mp4Layout layout;
    std::vector<FixedClusters> fixed;
    double density = 0;
    std::optional<std::size_t> movie_box;  // of the index's boxes, when found apart
  };

  std::optional<Plan> MakePlan(std::uint64_t start, std::uint64_t limit, bool along_free, std::string& why);
  bool PairMovieAfterData(Plan& plan, const Mp4Head& head, bool along_free, std::string& why);
  std::shared_ptr<const MovieTables> MovieAlongFreeClusters(std::size_t box, std::vector<std::uint64_t>& clusters,
                                                            const std::function<bool(const MovieTables&)>& accept);
  bool FirstClusterHolds(const Mp4Layout& layout, std::uint64_t first_cluster);
  RebuiltVideo Rebuild(const Plan& plan, std::stop_token stop);
  // The clusters a rebuilt video holds for itself: those its checks proved.
  void Hold(const RebuiltVideo& video, bool hold);
  // The tables of a movie box of the index, read and parsed once; null when it holds none.
  std::shared_ptr<const MovieTables> MovieAt(std::size_t box);

  ClusterIndex& index_;
  Source& medium_;
  ContinuationBudget budget_;
  MediumBytes bytes_;
  std::vector<std::optional<std::shared_ptr<const MovieTables>>> movies_;  // per box of the index
  std::vector<bool> movie_used_;
};

// The types whose files are rebuilt ("MP4", "MOV", "M4V", "3GP", "3G2", any case).
bool IsRebuiltVideoType(std::string_view type_name);
// A file whose name gives it one of those types, or a camera's low-resolution twin (".LRV"), which
// is an MP4 by another name.
bool NamedAsRebuiltVideo(std::string_view file_name);

// The verdict's detail: "183 of 240 samples checked".
std::string SamplesCheckedText(std::uint64_t checked, std::uint64_t samples);

}  // namespace pellora
