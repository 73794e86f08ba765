// The cluster index of a searched range: what the carving pass learnt about every cluster while it
// read the range, so that files can later be rebuilt from their content without reading the range
// again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "rebuild/cluster_geometry.hpp"

namespace pellora {

// What a readable file system at the start of the range says about its clusters.
struct FileSystemClusters {
  std::string file_system;  // "exFAT", "FAT32", "FAT16"
  ClusterGeometry geometry;
  // Per cluster of the geometry: a live file (or the file system's own data) occupies it. Empty
  // when the allocation could not be read: then nothing counts as live.
  std::vector<bool> live;
};

// A file of a known type begins at a sector of the range.
struct FileStart {
  std::uint64_t offset = 0;  // medium byte offset of its first byte
  std::uint32_t kind = 0;    // what the caller's matcher answered (e.g. an index into its definitions)
  std::uint64_t length = 0;  // as its structure proved it from the bytes read with its start; 0: unknown
  bool operator==(const FileStart&) const = default;
};

// An ISO media box met at any offset of the range (a movie box, "moov", stored apart from its file).
struct FoundBox {
  std::uint64_t offset = 0;        // medium byte offset of its size field
  std::uint64_t size = 0;          // as its header states (64-bit sizes read)
  std::uint32_t type = 0;          // four characters, big-endian
  std::uint32_t header_bytes = 0;  // 8, or 16 with a 64-bit size
  bool operator==(const FoundBox&) const = default;
};

// A four-character code as a big-endian number ("moov" -> 0x6D6F6F76).
constexpr std::uint32_t FourCc(const char (&text)[5]) {
  return (static_cast<std::uint32_t>(static_cast<unsigned char>(text[0])) << 24) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(text[1])) << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(text[2])) << 8) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(text[3]));
}

// The index proper. Clusters are numbered as in its geometry. A cluster is free for a rebuild when
// no live file holds it and no rebuilt file took it; a cluster where another file starts is
// only a hint (a short signature can turn up inside a video), which the continuation search
// weighs but does not forbid.
class ClusterIndex {
 public:
  ClusterIndex() = default;
  ClusterIndex(ClusterGeometry geometry, std::vector<bool> live, std::vector<FileStart> starts,
               std::vector<FoundBox> boxes, std::string file_system = {});

  const ClusterGeometry& Geometry() const { return geometry_; }
  // "exFAT", "FAT32", "FAT16" when the geometry came from one; empty otherwise.
  const std::string& FileSystem() const { return file_system_; }
  std::uint64_t Count() const { return geometry_.count; }

  bool Live(std::uint64_t cluster) const { return cluster < live_.size() && live_[cluster]; }
  bool StartsFile(std::uint64_t cluster) const { return cluster < start_.size() && start_[cluster]; }
  // Another file starts here, or lies here as far as its structure told from the bytes read with
  // its start (a photo within one chunk). Also only a hint.
  bool Occupied(std::uint64_t cluster) const { return cluster < occupied_.size() && occupied_[cluster]; }
  bool Taken(std::uint64_t cluster) const { return cluster < taken_.size() && taken_[cluster]; }
  bool Free(std::uint64_t cluster) const { return cluster < geometry_.count && !Live(cluster) && !Taken(cluster); }

  // A rebuilt file holds these clusters: they are out of the pool for every later file.
  void Take(std::uint64_t first, std::uint64_t count);
  // A rebuild given up or done again: its clusters go back to the pool.
  void Release(std::uint64_t first, std::uint64_t count);

  // Every file start met, in medium order (those inside clusters too: not every file of every
  // type starts on a cluster).
  std::span<const FileStart> FileStarts() const { return starts_; }
  // Every box of the searched types met, in medium order.
  std::span<const FoundBox> Boxes() const { return boxes_; }
  // How many starts or boxes the index could not keep (it holds a bounded number of each).
  std::uint64_t dropped = 0;

 private:
  void Mark(std::uint64_t first, std::uint64_t count, bool taken);

  ClusterGeometry geometry_;
  std::string file_system_;
  std::vector<bool> live_;
  std::vector<bool> start_;
  std::vector<bool> occupied_;
  std::vector<bool> taken_;
  std::vector<FileStart> starts_;
  std::vector<FoundBox> boxes_;
};

// The cluster size and phase that the file starts agree on: the largest power of two from 4 KiB to
// 1 MiB at which nearly all starts lie at one offset; the smallest, at the phase of the most
// starts, when there are too few starts to tell. range_begin and range_end are medium offsets.
ClusterGeometry InferClusterGeometry(std::span<const FileStart> starts, std::uint64_t range_begin,
                                     std::uint64_t range_end);

// Builds the index from the chunks the carving pass reads, in medium order. Each sector is shown
// to the matcher (the signatures of every known type) and the bytes are searched for the box
// types at any offset, across chunk borders. Memory is bounded: at most max_starts starts and
// max_boxes boxes are kept, however the medium is filled.
class ClusterIndexBuilder {
 public:
  // The kind of file that starts at this 512-byte sector, if one does.
  using StartMatcher = std::function<std::optional<std::uint32_t>(const std::uint8_t* sector)>;
  // The length of the file of this kind that begins the bytes (which run to the chunk's end), when
  // its structure proves it from them alone; 0 otherwise.
  using LengthFinder = std::function<std::uint64_t(std::uint32_t kind, std::span<const std::byte> from_start)>;
  struct Limits {
    std::size_t max_starts = std::size_t{1} << 20;
    std::size_t max_boxes = std::size_t{1} << 18;
  };

  ClusterIndexBuilder(std::uint64_t range_begin, std::uint64_t range_end, StartMatcher matcher,
                      std::optional<FileSystemClusters> file_system, std::vector<std::uint32_t> box_types,
                      Limits limits);
  ClusterIndexBuilder(std::uint64_t range_begin, std::uint64_t range_end, StartMatcher matcher,
                      std::optional<FileSystemClusters> file_system, std::vector<std::uint32_t> box_types)
      : ClusterIndexBuilder(range_begin, range_end, std::move(matcher), std::move(file_system), std::move(box_types),
                            Limits{}) {}

  void FindLengths(LengthFinder finder) { length_finder_ = std::move(finder); }

  // A chunk of whole sectors at a medium offset. A chunk that does not follow the one before (a
  // chunk skipped after a read failure) starts the search for boxes afresh.
  void TakeChunk(std::uint64_t offset, std::span<const std::byte> bytes);

  ClusterIndex Finish() &&;

 private:
  void FindBoxes(std::span<const std::byte> bytes, std::uint64_t offset, std::size_t first, std::size_t last);
  void AddBox(std::span<const std::byte> bytes, std::uint64_t offset, std::size_t type_at);

  std::uint64_t range_begin_;
  std::uint64_t range_end_;
  StartMatcher matcher_;
  LengthFinder length_finder_;
  std::optional<FileSystemClusters> file_system_;
  std::vector<std::uint32_t> box_types_;
  Limits limits_;
  std::vector<FileStart> starts_;
  std::vector<FoundBox> boxes_;
  std::uint64_t dropped_ = 0;
  // The last bytes of the chunk before, for boxes whose header crosses into the next chunk.
  std::vector<std::byte> tail_;
  std::uint64_t next_offset_ = UINT64_MAX;
};

}  // namespace pellora
