// The entry-by-entry walk over a directory's clusters.
#include "exfat/directory_entries.hpp"

#include <algorithm>

#include "common/byte_reader.hpp"
#include "exfat/extents.hpp"

namespace pellora {

namespace {

constexpr std::uint64_t kChunkBytes = 1 << 20;  // clusters read at a time, at least one

// The directory's clusters in order, read a chunk at a time into the end of a buffer.
class ClusterStream {
 public:
  ClusterStream(const ExfatVolume& volume, const std::vector<ExfatRun>& runs, std::uint64_t length)
      : volume_(volume), runs_(runs), left_(length) {}

  bool Done() const { return left_ == 0 || run_ == runs_.size(); }
  // The directory offset of the next byte Append gives.
  std::uint64_t Offset() const { return offset_; }

  // Appends the next clusters to buffer. A chunk that cannot be read is tried again one cluster
  // at a time; a cluster that cannot be read is passed over and false returned: the bytes before
  // and after it do not join.
  bool Append(std::vector<std::byte>& buffer) {
    const std::uint64_t cluster_bytes = volume_.ClusterBytes();
    const ExfatRun& run = runs_[run_];
    const std::uint64_t wanted = std::max<std::uint64_t>(1, kChunkBytes / cluster_bytes);
    std::uint64_t take = std::min<std::uint64_t>(wanted, run.count - in_run_);
    const std::size_t at = buffer.size();
    buffer.resize(at + take * cluster_bytes);
    bool read = Read(run, take, std::span(buffer).subspan(at));
    if (!read && take > 1) {
      take = 1;
      buffer.resize(at + cluster_bytes);
      read = Read(run, take, std::span(buffer).subspan(at));
    }
    // What lies past the directory's length is no part of it.
    const std::uint64_t kept = std::min(left_, take * cluster_bytes);
    buffer.resize(read ? at + kept : at);
    left_ -= kept;
    offset_ += kept;
    if ((in_run_ += take) == run.count) {
      ++run_;
      in_run_ = 0;
    }
    return read;
  }

  // The absolute sector of a byte of the directory.
  std::uint64_t SectorOf(std::uint64_t offset) const {
    const std::uint64_t cluster_bytes = volume_.ClusterBytes();
    std::uint64_t index = offset / cluster_bytes;
    for (const ExfatRun& run : runs_) {
      if (index < run.count) return volume_.ClusterSector(run.first + index) + (offset % cluster_bytes) / kSectorSize;
      index -= run.count;
    }
    return 0;
  }

 private:
  bool Read(const ExfatRun& run, std::uint64_t count, std::span<std::byte> out) const {
    return volume_.ReadClusters(std::uint64_t{run.first} + in_run_, count, out);
  }

  const ExfatVolume& volume_;
  const std::vector<ExfatRun>& runs_;
  std::uint64_t left_;
  std::uint64_t offset_ = 0;
  std::size_t run_ = 0;
  std::uint64_t in_run_ = 0;
};

}  // namespace

DirectoryEnd ReadDirectoryEntries(const ExfatVolume& volume, const std::vector<ExfatRun>& runs, std::uint64_t length,
                                  const DirectoryVisitor& visit) {
  if (volume.ClusterBytes() == 0) return DirectoryEnd::kEndOfData;
  ClusterStream stream(volume, runs,
                       std::min({length, kExfatMaxDirectoryBytes, RunClusters(runs) * volume.ClusterBytes()}));
  std::vector<std::byte> buffer;
  std::uint64_t buffer_start = 0;  // directory offset of buffer[0]
  std::size_t at = 0;
  bool gap = false;     // the buffer ends where a cluster could not be read
  bool failed = false;  // some cluster could not be read
  ExfatEntrySet set;
  for (;;) {
    // Keep a whole set's worth of bytes ahead while there are more clusters.
    if (buffer.size() - at < kExfatMaxSetBytes && !stream.Done() && !gap) {
      if (volume.Cancelled()) return DirectoryEnd::kCancelled;
      buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(at));
      buffer_start += at;
      at = 0;
      gap = !stream.Append(buffer);
      failed = failed || gap;
      continue;
    }
    if (buffer.size() - at < kExfatEntrySize) {
      if (!gap || stream.Done()) return failed ? DirectoryEnd::kUnreadable : DirectoryEnd::kEndOfData;
      // On after the unreadable cluster, with nothing carried across it.
      buffer.clear();
      at = 0;
      buffer_start = stream.Offset();
      gap = false;
      continue;
    }
    const std::uint8_t type = Le8(buffer, at);
    if (type == kExfatEndOfDirectory) return failed ? DirectoryEnd::kUnreadable : DirectoryEnd::kEndMark;
    std::size_t step = kExfatEntrySize;
    if (ParseEntrySet(buffer, at, set) == EntrySetParse::kSet) {
      if (visit.on_set) visit.on_set(set, stream.SectorOf(buffer_start + at));
      step = set.EntryCount() * kExfatEntrySize;
    } else if ((type == kExfatBitmapEntry || type == kExfatUpcaseEntry || type == kExfatLabelEntry) &&
               visit.on_system) {
      visit.on_system(type, std::span<const std::byte>(buffer).subspan(at, kExfatEntrySize));
    }
    at += step;
  }
}

}  // namespace pellora
