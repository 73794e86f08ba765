#include "rebuild/cluster_index.hpp"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "rebuild/byte_lanes.hpp"

namespace pellora {

namespace {

constexpr std::size_t kSector = 512;
// A box is told from four letters by its header: the size before the type, a 64-bit size after it
// when the short one is 1, and the header of its first child.
constexpr std::size_t kBeforeType = 4;
constexpr std::size_t kAfterType = 20;
// Starts that must agree before a cluster size is believed.
constexpr std::size_t kStartsToInfer = 6;

std::uint32_t Be32At(std::span<const std::byte> bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value = (value << 8) | std::to_integer<std::uint32_t>(bytes[at + i]);
  return value;
}

std::uint64_t Be64At(std::span<const std::byte> bytes, std::size_t at) {
  return (std::uint64_t{Be32At(bytes, at)} << 32) | Be32At(bytes, at + 4);
}

// Box types are letters, digits, spaces and the copyright sign some tools use.
bool PlausibleType(std::uint32_t type) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    const auto c = static_cast<std::uint8_t>(type >> shift);
    if ((c < 0x20 || c > 0x7E) && c != 0xA9) return false;
  }
  return true;
}

}  // namespace

ClusterIndex::ClusterIndex(ClusterGeometry geometry, std::vector<bool> live, std::vector<FileStart> starts,
                           std::vector<FoundBox> boxes, std::string file_system)
    : geometry_(geometry),
      file_system_(std::move(file_system)),
      live_(std::move(live)),
      start_(geometry.count, false),
      occupied_(geometry.count, false),
      taken_(geometry.count, false),
      starts_(std::move(starts)),
      boxes_(std::move(boxes)) {
  live_.resize(geometry_.count, false);
  for (const FileStart& start : starts_) {
    const auto cluster = geometry_.ClusterStartingAt(start.offset);
    if (!cluster) continue;
    start_[*cluster] = true;
    const std::uint64_t clusters = std::max<std::uint64_t>(
        1, (start.length + geometry_.cluster_bytes - 1) / std::max<std::uint64_t>(1, geometry_.cluster_bytes));
    for (std::uint64_t c = *cluster; c < geometry_.count && c - *cluster < clusters; ++c) occupied_[c] = true;
  }
}

void ClusterIndex::Take(std::uint64_t first, std::uint64_t count) { Mark(first, count, true); }

void ClusterIndex::Release(std::uint64_t first, std::uint64_t count) { Mark(first, count, false); }

void ClusterIndex::Mark(std::uint64_t first, std::uint64_t count, bool taken) {
  if (first >= taken_.size()) return;
  const std::uint64_t end = first + std::min<std::uint64_t>(count, taken_.size() - first);
  for (std::uint64_t cluster = first; cluster < end; ++cluster) taken_[cluster] = taken;
}

ClusterGeometry InferClusterGeometry(std::span<const FileStart> starts, std::uint64_t range_begin,
                                     std::uint64_t range_end) {
  const auto geometry = [&](std::uint32_t bytes, std::uint64_t phase, ClusterGeometry::Basis basis) {
    ClusterGeometry result;
    result.cluster_bytes = bytes;
    result.origin = range_begin + phase;
    result.count = range_end > result.origin ? (range_end - result.origin) / bytes : 0;
    result.basis = basis;
    return result;
  };
  // The most common phase of the starts at a cluster size, and how many starts share it.
  const auto best_phase = [&](std::uint32_t bytes) {
    std::unordered_map<std::uint64_t, std::size_t> counts;
    std::pair<std::uint64_t, std::size_t> best{0, 0};
    for (const FileStart& start : starts) {
      if (start.offset < range_begin) continue;
      const std::uint64_t phase = (start.offset - range_begin) % bytes;
      const std::size_t n = ++counts[phase];
      if (n > best.second || (n == best.second && phase < best.first)) best = {phase, n};
    }
    return best;
  };
  if (starts.size() >= kStartsToInfer) {
    for (std::uint32_t bytes = kMaxInferredCluster; bytes >= kMinInferredCluster; bytes /= 2) {
      const auto [phase, agreeing] = best_phase(bytes);
      // Nearly all: a few starts may be signatures met by chance inside other files.
      if (agreeing >= kStartsToInfer && agreeing * 5 >= starts.size() * 4)
        return geometry(bytes, phase, ClusterGeometry::Basis::kInferred);
    }
  }
  return geometry(kMinInferredCluster, best_phase(kMinInferredCluster).first, ClusterGeometry::Basis::kFallback);
}

ClusterIndexBuilder::ClusterIndexBuilder(std::uint64_t range_begin, std::uint64_t range_end, StartMatcher matcher,
                                         std::optional<FileSystemClusters> file_system,
                                         std::vector<std::uint32_t> box_types, Limits limits)
    : range_begin_(range_begin),
      range_end_(range_end),
      matcher_(std::move(matcher)),
      file_system_(std::move(file_system)),
      box_types_(std::move(box_types)),
      limits_(limits) {}

void ClusterIndexBuilder::TakeChunk(std::uint64_t offset, std::span<const std::byte> bytes) {
  if (matcher_) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    for (std::size_t at = 0; at + kSector <= bytes.size(); at += kSector) {
      const auto kind = matcher_(data + at);
      if (!kind) continue;
      if (starts_.size() < limits_.max_starts) {
        const std::uint64_t length = length_finder_ ? length_finder_(*kind, bytes.subspan(at)) : 0;
        starts_.push_back({offset + at, *kind, length});
      } else {
        ++dropped_;
      }
    }
  }
  if (box_types_.empty()) return;

  // Boxes whose header crosses from the chunk before into this one: searched in the last bytes of
  // the one and the first of the other together.
  if (offset == next_offset_ && !tail_.empty()) {
    const std::size_t head = std::min(bytes.size(), kBeforeType + kAfterType);
    std::vector<std::byte> seam(tail_);
    seam.insert(seam.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(head));
    const std::uint64_t seam_offset = offset - tail_.size();
    // Types starting past where the chunk before could check them, and before where this one can.
    const std::size_t first = tail_.size() > kAfterType ? tail_.size() - kAfterType + 1 : kBeforeType;
    const std::size_t last = tail_.size() + kBeforeType;  // exclusive
    FindBoxes(seam, seam_offset, std::max(first, kBeforeType), last);
  }
  FindBoxes(bytes, offset, kBeforeType, bytes.size() >= kAfterType ? bytes.size() - kAfterType + 1 : 0);

  const std::size_t keep = std::min(bytes.size(), kBeforeType + kAfterType);
  tail_.assign(bytes.end() - static_cast<std::ptrdiff_t>(keep), bytes.end());
  next_offset_ = offset + bytes.size();
}

// Boxes whose type begins at [first, last) of bytes.
void ClusterIndexBuilder::FindBoxes(std::span<const std::byte> bytes, std::uint64_t offset, std::size_t first,
                                    std::size_t last) {
  last = std::min(last, bytes.size() >= 4 ? bytes.size() - 3 : 0);
  if (first >= last) return;
  // Positions are tested sixteen at a time on a type's first and last letters, four such groups
  // before a branch; the rare lanes where both agree are compared whole. (A byte-by-byte search
  // cost more than the rest of the pass.)
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const auto try_at = [&](std::size_t position) {
    const std::uint32_t word = Be32At(bytes, position);
    if (std::find(box_types_.begin(), box_types_.end(), word) != box_types_.end()) AddBox(bytes, offset, position);
  };
  constexpr std::size_t kGroups = 4;
  constexpr std::size_t kStep = kGroups * kByteLanes;
  std::size_t position = first;
  for (; position + kStep <= last; position += kStep) {
    bool any = false;
    for (const std::uint32_t type : box_types_) {
      const auto opening = static_cast<std::uint8_t>(type >> 24);
      const auto closing = static_cast<std::uint8_t>(type & 0xFF);
      ByteLanes agree{};
      for (std::size_t group = 0; group < kGroups; ++group) {
        const std::uint8_t* at = data + position + group * kByteLanes;
        agree |= static_cast<ByteLanes>((LoadLanes(at) == opening) & (LoadLanes(at + 3) == closing));
      }
      any = any || FirstSetLane(agree) != kByteLanes;
    }
    if (!any) continue;
    for (std::size_t lane = 0; lane < kStep; ++lane) try_at(position + lane);
  }
  for (; position < last; ++position) try_at(position);
}

void ClusterIndexBuilder::AddBox(std::span<const std::byte> bytes, std::uint64_t offset, std::size_t type_at) {
  if (type_at < kBeforeType || type_at + kAfterType > bytes.size()) return;
  const std::size_t at = type_at - kBeforeType;
  std::uint64_t size = Be32At(bytes, at);
  std::uint32_t header = 8;
  if (size == 1) {
    size = Be64At(bytes, at + 8);
    header = 16;
  }
  // A box "to the end of the file" says nothing of its length; a movie box never is one.
  if (size < header + 8) return;
  const std::uint64_t child_size = Be32At(bytes, at + header);
  const std::uint32_t child_type = Be32At(bytes, at + header + 4);
  if ((child_size < 8 && child_size != 1) || child_size > size - header || !PlausibleType(child_type)) return;
  const std::uint64_t where = offset + at;
  if (where < range_begin_ || where >= range_end_ || size > range_end_ - where) return;
  if (boxes_.size() >= limits_.max_boxes) {
    ++dropped_;
    return;
  }
  boxes_.push_back({where, size, Be32At(bytes, type_at), header});
}

ClusterIndex ClusterIndexBuilder::Finish() && {
  std::sort(starts_.begin(), starts_.end(), [](const FileStart& a, const FileStart& b) { return a.offset < b.offset; });
  std::sort(boxes_.begin(), boxes_.end(), [](const FoundBox& a, const FoundBox& b) { return a.offset < b.offset; });
  ClusterGeometry geometry;
  std::vector<bool> live;
  std::string file_system;
  if (file_system_ && file_system_->geometry.cluster_bytes != 0) {
    geometry = file_system_->geometry;
    live = std::move(file_system_->live);
    file_system = std::move(file_system_->file_system);
  } else {
    geometry = InferClusterGeometry(starts_, range_begin_, range_end_);
  }
  ClusterIndex index(geometry, std::move(live), std::move(starts_), std::move(boxes_), std::move(file_system));
  index.dropped = dropped_;
  return index;
}

}  // namespace pellora
