// Clips whose movie box was never written (the power went while recording): the media data walked
// with what a whole clip of the same camera tells, and a new movie box written after it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "rebuild/continuation_search.hpp"
#include "rebuild/reference_clip.hpp"

namespace pellora {

class ClusterIndex;
class Source;

enum class UnfinishedEnd : std::uint8_t {
  kRebuilt,
  kNotUnfinished,  // no ISO media start with its media data box there
  kNoReference,    // pictures are there, but no reference clip's settings decode them
  kNoFrames,       // nothing in the media data walks as pictures
};

struct UnfinishedVideo {
  UnfinishedEnd end = UnfinishedEnd::kNotUnfinished;
  std::string detail;            // "rebuilt: 59 frames, 2.0 seconds", or why not
  std::vector<std::byte> head;   // the file's bytes before its media data, the data box's size set
  std::vector<MediumRun> data;   // the walked media data on the medium, in order
  std::vector<std::byte> movie;  // the new movie box, written after the data
  std::uint64_t frames = 0;
  double seconds = 0;
  std::optional<std::size_t> reference;  // of the references given

  std::uint64_t Length() const {
    std::uint64_t length = head.size() + movie.size();
    for (const MediumRun& run : data) length += run.length;
    return length;
  }
};

// "rebuilt: N frames, M seconds"
std::string RebuiltVideoText(std::uint64_t frames, double seconds);

// What a file found without its movie box, or the clip rebuilt from it, says in its verdict's
// detail ("no movie box, ..." / "rebuilt: ..."): a summary names these files.
inline constexpr std::string_view kNoMovieBoxText = "no movie box";
bool TellsOfUnfinishedVideo(std::string_view detail);

// Rebuilds the clip that starts at medium offset `start` (at most `limit` bytes long where it lies
// in one piece) with the reference whose settings decode it; references of one camera may come
// many times over. With the index of the medium's clusters, a clip whose units break off at the
// end of a cluster is followed on into the free cluster where they go on.
UnfinishedVideo RebuildUnfinishedVideo(Source& medium, std::uint64_t start, std::uint64_t limit,
                                       std::span<const ReferenceClip> references, std::stop_token stop,
                                       const ClusterIndex* index = nullptr);

}  // namespace pellora
