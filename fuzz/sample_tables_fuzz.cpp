// Hostile movie boxes for the sample tables and the MP4 check: sample counts of 2^32, offsets past
// the media data, tables that contradict each other, boxes cut anywhere. Parsing ends, a layout
// keeps its pieces inside the media data and apart, and the check over any cluster of bytes ends
// with an answer.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "rebuild/mp4_checker.hpp"
#include "rebuild/sample_tables.hpp"
#include "storage/source.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  // The first bytes: where the media data lies, the cluster size; the rest is the movie box, and
  // also the medium the check reads.
  const std::uint64_t data_begin = data[0] * 16u;
  const std::uint64_t data_end = data_begin + 1 + data[1] * 4096u;
  const std::uint32_t cluster_bytes = 512u << (data[2] % 4);
  const std::span<const std::byte> moov(reinterpret_cast<const std::byte*>(data) + 4, size - 4);
  const auto movie = pellora::ParseMovie(moov);
  if (!movie) return 0;
  const auto layout = pellora::LayOut(*movie, data_begin, data_end, 1 << 16);
  if (!layout) return 0;
  for (std::size_t i = 0; i < layout->pieces.size(); ++i) {
    const pellora::MediaPiece& piece = layout->pieces[i];
    if (piece.offset < data_begin || piece.offset + piece.size > data_end) std::abort();
    if (i > 0 && layout->pieces[i - 1].offset + layout->pieces[i - 1].size > piece.offset) std::abort();
  }
  pellora::Mp4Layout file;
  file.movie = std::make_shared<const pellora::MovieTables>(*movie);
  file.media = *layout;
  file.data_begin = data_begin;
  file.data_end = data_end;
  file.length = data_end;
  const auto medium = std::make_shared<const std::vector<std::byte>>(moov.begin(), moov.end());
  pellora::MemorySource source(medium);
  pellora::MediumBytes bytes(source, 4);
  pellora::ClusterGeometry geometry;
  geometry.cluster_bytes = cluster_bytes;
  geometry.count = medium->size() / cluster_bytes + 1;
  pellora::Mp4Checker checker(file, cluster_bytes);
  const std::uint64_t clusters = (file.length + cluster_bytes - 1) / cluster_bytes;
  std::vector<std::uint64_t> placed;
  for (std::uint64_t k = 0; k < clusters && k < 64; ++k) {
    pellora::PlacedBytes before(bytes, geometry, placed);
    checker.Prepare(k, before);
    pellora::CandidateCluster candidate(bytes, (k % geometry.count) * cluster_bytes, cluster_bytes);
    (void)checker.Test(candidate);
    placed.push_back(k % geometry.count);
  }
  return 0;
}
