// Whether a cluster continues an MP4 or MOV file: the sample tables say where every sample lies,
// and each H.264/H.265 sample is a chain of length-prefixed NAL units that must add up to its size.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "rebuild/continuation_search.hpp"
#include "rebuild/nal_units.hpp"
#include "rebuild/sample_tables.hpp"

namespace pellora {

// An MP4 or MOV file as its boxes lay it out, by file offsets.
struct Mp4Layout {
  std::shared_ptr<const MovieTables> movie;
  MediaLayout media;
  std::uint64_t data_begin = 0;  // the media data box's payload
  std::uint64_t data_end = 0;
  std::uint64_t movie_offset = 0;  // the movie box
  std::uint64_t movie_size = 0;
  std::uint64_t length = 0;  // the whole file
  // Bytes known in advance at file offsets: the movie box's header where it follows the media data.
  std::vector<std::pair<std::uint64_t, std::vector<std::byte>>> literals;
};

class Mp4Checker final : public ContinuationChecker {
 public:
  Mp4Checker(const Mp4Layout& file, std::uint32_t cluster_bytes) : file_(file), cluster_bytes_(cluster_bytes) {}

  void Prepare(std::uint64_t file_cluster, PlacedBytes& placed) override;
  ClusterJudgement Test(CandidateCluster& candidate) override;

 private:
  // A NAL chain that goes on into the cluster: the next length field at pos (its first bytes may
  // lie before the cluster: prefix), inside a sample that ends at end.
  struct Chain {
    std::uint64_t pos = 0;
    std::uint64_t end = 0;
    std::vector<std::byte> prefix;
    std::uint8_t nal_length = 4;
    NalCodec codec = NalCodec::kH264;
  };
  struct Span {
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
  };

  void PrepareSample(const MediaPiece& piece, PlacedBytes& placed);
  // Field bytes [pos, pos + count) from the prefix and the candidate; empty when not all there.
  std::span<const std::byte> FieldBytes(const Chain& chain, std::uint64_t pos, std::size_t count,
                                        CandidateCluster& candidate);
  bool PayloadsClean(const std::vector<Span>& spans, CandidateCluster& candidate);

  const Mp4Layout& file_;
  std::uint32_t cluster_bytes_;
  std::uint64_t begin_ = 0;  // the cluster's file bytes [begin_, end_)
  std::uint64_t end_ = 0;
  std::vector<Chain> chains_;
  std::vector<Span> payloads_;  // NAL payload bytes of the cluster known from the clusters before
  std::vector<std::byte> field_;
};

}  // namespace pellora
