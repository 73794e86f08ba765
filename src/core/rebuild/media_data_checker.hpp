// Following a clip that has no sample tables across scattered clusters: its length-prefixed NAL
// units, and the sound between its pictures, must go on in the cluster that continues it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stop_token>
#include <vector>

#include "rebuild/continuation_search.hpp"
#include "rebuild/media_data_walk.hpp"

namespace pellora {

class MediaDataChecker final : public ContinuationChecker {
 public:
  // The media data begins at file offset `data_begin`, inside the file's first cluster. Once the
  // clusters placed hold bytes that no unit of the stream can be (the clip ends there), `ended` is
  // asked to stop: no cluster after that continues the clip.
  MediaDataChecker(const WalkPattern& pattern, std::uint64_t data_begin, std::uint32_t cluster_bytes,
                   std::stop_source ended);

  void Prepare(std::uint64_t file_cluster, PlacedBytes& placed) override;
  ClusterJudgement Test(CandidateCluster& candidate) override;

  // Whether the clusters placed hold the clip's end.
  bool Ended() const { return ended_; }

  // The state of the walk: the unit under way.
  struct Cursor {
    std::uint64_t pos = 0;       // the unit's first byte
    std::uint64_t unit_end = 0;  // a NAL unit's end once its header is read; 0 before
    std::uint64_t scanned = 0;   // its payload checked up to here
    bool slice = false;          // it carries a slice: its payload is entropy-coded
    bool nal = true;             // false: a telemetry sample, whose payload holds anything
    NalPayloadScan scan;
  };

 private:
  WalkPattern pattern_;
  std::uint32_t cluster_bytes_;
  std::stop_source stop_;
  bool ended_ = false;
  std::uint64_t boundary_ = 0;  // the prepared cluster's first file byte
  bool prepared_ = false;
  std::vector<std::byte> kept_;  // the placed bytes from the unit under way to the boundary
  // The cursor where each file cluster begins, with the medium cluster walked before it; the
  // oldest are dropped (the search moves clusters only near where it works).
  std::uint64_t first_state_ = 0;  // file cluster of states_[0]
  std::vector<Cursor> states_;
  std::vector<std::uint64_t> walked_;  // per state after the first: the medium cluster it walked
  Cursor cursor_;
  Cursor initial_;
};

}  // namespace pellora
