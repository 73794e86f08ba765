#include "rebuild/media_data_checker.hpp"

#include <algorithm>
#include <optional>
#include <span>
#include <utility>

#include "rebuild/sound_frames.hpp"

namespace pellora {

namespace {

// Evidence of one NAL unit whose header is read where the units before it said it begins: a
// length field that fits, a header the format allows and, for a slice, its first fields.
constexpr double kUnitBits = 12;
// Bytes of a NAL unit read to learn its role (a slice's first fields lie in them).
constexpr std::size_t kRoleBytes = 16;
// Sound bytes read at once to split AAC into frames; and what an AAC frame can hold at most (a
// frame cut off by the end of what is known does not decode).
constexpr std::size_t kSoundWindow = 64 * 1024;
constexpr std::uint64_t kMostAacFrame = 1536;
constexpr std::uint64_t kMostSoundFrames = 1u << 16;
// States kept back from the last prepared cluster: the search moves placed clusters only near
// where it works.
constexpr std::size_t kKeptStates = 1024;
// The most bytes of a unit under way kept for the candidates: more than any sound chunk or NAL
// unit header needs.
constexpr std::uint64_t kMostKeptBytes = 16u << 20;
// Slice payload bytes from which their spread of values is judged: fewer than a quarter with the
// high bit set where half are expected lies more than eight deviations off.
constexpr std::uint64_t kJudgedSliceBytes = 256;

// The file's bytes before `placed_end` (as placed, or the last of them kept), then the
// candidate's (if any).
class ChainView {
 public:
  ChainView(PlacedBytes* placed, std::span<const std::byte> kept, std::uint64_t placed_end, CandidateCluster* candidate)
      : placed_(placed), kept_(kept), placed_end_(placed_end), candidate_(candidate) {}

  std::uint64_t End() const { return placed_end_ + (candidate_ ? candidate_->Size() : 0); }

  // Exactly the bytes [at, at + length), all before End(); empty when they are not all there.
  // Valid until the next call.
  std::span<const std::byte> Get(std::uint64_t at, std::size_t length) {
    if (length == 0 || at > End() || length > End() - at) return {};
    gathered_.clear();
    for (std::uint64_t pos = at; pos < at + length;) {
      const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(
          {at + length - pos, MediumBytes::kBlockBytes, pos < placed_end_ ? placed_end_ - pos : UINT64_MAX}));
      const std::span<const std::byte> piece = pos >= placed_end_   ? candidate_->Bytes(pos - placed_end_, want)
                                               : placed_ != nullptr ? placed_->Bytes(pos, want)
                                                                    : Kept(pos, want);
      if (piece.size() != want) return {};
      if (want == length) return piece;
      gathered_.insert(gathered_.end(), piece.begin(), piece.end());
      pos += want;
    }
    return gathered_;
  }

 private:
  std::span<const std::byte> Kept(std::uint64_t pos, std::size_t length) const {
    const std::uint64_t kept_begin = placed_end_ - kept_.size();
    if (pos < kept_begin) return {};
    return kept_.subspan(static_cast<std::size_t>(pos - kept_begin), length);
  }

  PlacedBytes* placed_;
  std::span<const std::byte> kept_;
  std::uint64_t placed_end_;
  CandidateCluster* candidate_;
  std::vector<std::byte> gathered_;
};

enum class Step : std::uint8_t { kGoesOn, kRanOut, kBroke };

// What lies at a unit's first byte.
struct UnitLook {
  Step step = Step::kBroke;
  std::uint64_t length = 0;  // kGoesOn: the NAL unit's bytes, length field included
  bool starts_picture = false;
  bool slice = false;
};

class ChainWalk {
 public:
  ChainWalk(const WalkPattern& pattern, ChainView& view, std::uint64_t boundary)
      : pattern_(pattern), view_(view), boundary_(boundary) {}

  // Moves the cursor over the units of the view up to its end: kRanOut where the end is met
  // (inside a unit or between them), kBroke at bytes that no unit of the stream can be.
  Step Advance(MediaDataChecker::Cursor& cursor);
  double Bits() const { return bits_; }
  // Whether the slice data read past the boundary looks like none: entropy-coded bytes have their
  // high bit set about half the time; text, tables and silence seldom or never do.
  bool SliceDataUnlike() const { return slice_bytes_ >= kJudgedSliceBytes && slice_high_ * 4 < slice_bytes_; }

 private:
  UnitLook NalAt(std::uint64_t at);
  // The end of the sound that begins at `at` (a picture opens right after it).
  std::pair<Step, std::uint64_t> SoundFrom(std::uint64_t at);
  UnitLook TelemetryAt(std::uint64_t at) {
    if (!pattern_.telemetry) return {Step::kBroke};
    if (at > view_.End() || view_.End() - at < kTelemetryHeaderBytes) return {Step::kRanOut};
    const auto length = TelemetrySampleBytes(view_.Get(at, kTelemetryHeaderBytes));
    if (!length) return {Step::kBroke};
    return {Step::kGoesOn, *length};
  }
  // What may follow sound: a picture, or a telemetry sample.
  Step PictureOpens(std::uint64_t at) {
    const UnitLook look = NalAt(at);
    if (look.step == Step::kGoesOn && look.starts_picture) return Step::kGoesOn;
    const Step telemetry = TelemetryAt(at).step;
    if (telemetry != Step::kBroke) return telemetry;
    return look.step == Step::kRanOut ? Step::kRanOut : Step::kBroke;
  }

  const WalkPattern& pattern_;
  ChainView& view_;
  std::uint64_t boundary_;
  double bits_ = 0;
  std::uint64_t slice_bytes_ = 0;  // slice payload bytes read past the boundary
  std::uint64_t slice_high_ = 0;   // of them, those with the high bit set
};

UnitLook ChainWalk::NalAt(std::uint64_t at) {
  const std::size_t header = NalHeaderBytes(pattern_.codec);
  const std::uint64_t end = view_.End();
  if (at > end || end - at < pattern_.nal_length + header) return {Step::kRanOut};
  const std::span<const std::byte> prefix = view_.Get(at, pattern_.nal_length);
  if (prefix.empty()) return {Step::kBroke};
  std::uint64_t length = 0;
  for (const std::byte b : prefix) length = (length << 8) | std::to_integer<std::uint8_t>(b);
  if (length < header || length > kMaxNalBytes) return {Step::kBroke};
  const std::size_t role_bytes = static_cast<std::size_t>(std::min<std::uint64_t>(length, kRoleBytes));
  if (end - at - pattern_.nal_length < role_bytes) return {Step::kRanOut};
  const auto role = NalRoleOf(pattern_.codec, view_.Get(at + pattern_.nal_length, role_bytes));
  if (!role) return {Step::kBroke};
  return {Step::kGoesOn, pattern_.nal_length + length, role->starts_picture, role->slice};
}

std::pair<Step, std::uint64_t> ChainWalk::SoundFrom(std::uint64_t at) {
  const std::uint64_t end = view_.End();
  if (pattern_.sound == SoundKind::kPcm && pattern_.pcm_frame_bytes != 0) {
    // Only the chunk sizes the reference's camera wrote: LPCM has no structure of its own. Where
    // the picture after a chunk of the most common size lies past the end, the sound may go on;
    // a rarer size (the shorter last chunk of a recording) makes a picture that is there count,
    // but does not keep open a cluster the common size rules out.
    bool open = false;
    bool first = true;
    for (const std::uint64_t bytes : pattern_.pcm_chunk_bytes) {
      if (bytes == 0) continue;
      const Step step = PictureOpens(at + bytes);
      if (step == Step::kGoesOn) return {Step::kGoesOn, at + bytes};
      open = open || (first && step == Step::kRanOut);
      first = false;
    }
    return {open ? Step::kRanOut : Step::kBroke, 0};
  }
  if (pattern_.sound == SoundKind::kAac && pattern_.aac != nullptr && pattern_.aac->Usable()) {
    const std::uint64_t most =
        std::min<std::uint64_t>(kMostSoundFrames, std::max(pattern_.most_sound_frames, 1u) * 4ull);
    std::uint64_t pos = at;
    std::uint64_t frames = 0;
    while (frames < most) {
      const std::size_t window = static_cast<std::size_t>(std::min<std::uint64_t>(kSoundWindow, end - pos));
      const std::span<const std::byte> bytes = view_.Get(pos, window);
      const std::vector<std::uint32_t> lengths =
          bytes.empty() ? std::vector<std::uint32_t>{} : pattern_.aac->Frames(bytes, 256);
      for (const std::uint32_t length : lengths) {
        pos += length;
        ++frames;
        const Step step = PictureOpens(pos);
        if (step == Step::kGoesOn) return {Step::kGoesOn, pos};
        // A picture's header cut off by the end: the sound may end there as well as go on.
        if (step == Step::kRanOut && pos >= end) return {Step::kRanOut, 0};
        if (frames >= most) break;
      }
      // The frames stop: at the end of what is known (the next frame cut off), or at bytes that
      // are no sound.
      if (lengths.empty() || window < kSoundWindow)
        return {end - pos < kMostAacFrame ? Step::kRanOut : Step::kBroke, 0};
    }
  }
  return {Step::kBroke, 0};
}

Step ChainWalk::Advance(MediaDataChecker::Cursor& cursor) {
  const std::size_t header = NalHeaderBytes(pattern_.codec);
  for (;;) {
    if (cursor.unit_end != 0) {
      // Inside a NAL unit's payload: emulation prevention holds in every byte of it.
      const std::uint64_t to = std::min(cursor.unit_end, view_.End());
      while (cursor.scanned < to) {
        const std::size_t piece =
            static_cast<std::size_t>(std::min<std::uint64_t>(to - cursor.scanned, MediumBytes::kBlockBytes));
        const std::span<const std::byte> bytes = view_.Get(cursor.scanned, piece);
        if (bytes.size() != piece || (cursor.nal && !cursor.scan.Feed(bytes))) return Step::kBroke;
        if (cursor.slice && cursor.scanned + piece > boundary_) {
          const std::size_t skip =
              cursor.scanned >= boundary_ ? 0 : static_cast<std::size_t>(boundary_ - cursor.scanned);
          for (const std::byte b : bytes.subspan(skip)) slice_high_ += std::to_integer<unsigned>(b) >> 7;
          slice_bytes_ += piece - skip;
        }
        cursor.scanned += piece;
      }
      if (cursor.scanned < cursor.unit_end) return Step::kRanOut;
      cursor.pos = cursor.unit_end;
      cursor.unit_end = 0;
      continue;
    }
    if (cursor.pos >= view_.End()) return Step::kRanOut;
    const UnitLook nal = NalAt(cursor.pos);
    if (nal.step == Step::kRanOut) return Step::kRanOut;
    if (nal.step == Step::kGoesOn) {
      if (cursor.pos >= boundary_) bits_ += kUnitBits;
      cursor.unit_end = cursor.pos + nal.length;
      cursor.slice = nal.slice;
      cursor.nal = true;
      cursor.scanned = cursor.pos + pattern_.nal_length + header;
      cursor.scan.Restart();
      continue;
    }
    const UnitLook telemetry = TelemetryAt(cursor.pos);
    if (telemetry.step == Step::kRanOut) return Step::kRanOut;
    if (telemetry.step == Step::kGoesOn) {
      // Four characters where the units before said a sample begins, and a header that holds.
      if (cursor.pos >= boundary_) bits_ += kFitBits;
      cursor.unit_end = cursor.pos + telemetry.length;
      cursor.slice = false;
      cursor.nal = false;
      cursor.scanned = cursor.pos + kTelemetryHeaderBytes;
      continue;
    }
    if (pattern_.sound == SoundKind::kNone) return Step::kBroke;
    const auto [step, end] = SoundFrom(cursor.pos);
    if (step != Step::kGoesOn) return step;
    cursor.pos = end;
  }
}

}  // namespace

MediaDataChecker::MediaDataChecker(const WalkPattern& pattern, std::uint64_t data_begin, std::uint32_t cluster_bytes,
                                   std::stop_source ended)
    : pattern_(pattern), cluster_bytes_(cluster_bytes), stop_(std::move(ended)) {
  Cursor first;
  first.pos = data_begin;
  initial_ = first;
  states_.push_back(first);
}

void MediaDataChecker::Prepare(std::uint64_t file_cluster, PlacedBytes& placed) {
  boundary_ = file_cluster * cluster_bytes_;
  kept_.clear();
  if (ended_) return;
  // The states that still hold: those whose clusters before them are placed as they were walked.
  if (file_cluster < first_state_) {
    // Kept states no longer reach back so far: walk again from the media data's start.
    states_.clear();
    walked_.clear();
    first_state_ = 0;
    states_.push_back(initial_);
  }
  std::size_t holding = std::min<std::uint64_t>(walked_.size(), file_cluster - first_state_);
  for (std::size_t i = 0; i < holding; ++i) {
    if (walked_[i] != placed.MediumCluster(first_state_ + i)) {
      holding = i;
      break;
    }
  }
  states_.resize(holding + 1);
  walked_.resize(holding);
  for (std::uint64_t f = first_state_ + holding; f < file_cluster; ++f) {
    Cursor cursor = states_.back();
    ChainView view(&placed, {}, (f + 1) * cluster_bytes_, nullptr);
    ChainWalk walk(pattern_, view, f * cluster_bytes_);
    if (walk.Advance(cursor) == Step::kBroke) {
      // Bytes that no unit can be among the clusters placed: the clip ends in them.
      ended_ = true;
      stop_.request_stop();
      return;
    }
    states_.push_back(cursor);
    walked_.push_back(placed.MediumCluster(f));
  }
  if (states_.size() > 2 * kKeptStates) {
    const auto drop = static_cast<std::ptrdiff_t>(states_.size() - kKeptStates);
    states_.erase(states_.begin(), states_.begin() + drop);
    walked_.erase(walked_.begin(), walked_.begin() + drop);
    first_state_ += static_cast<std::uint64_t>(drop);
  }
  cursor_ = states_.back();
  // What a candidate is read with: the bytes from the unit under way on (the placed bytes are
  // gone once this returns). A payload under way needs none of them.
  if (cursor_.unit_end == 0 && cursor_.pos < boundary_) {
    if (boundary_ - cursor_.pos > kMostKeptBytes) {
      ended_ = true;
      stop_.request_stop();
      return;
    }
    ChainView view(&placed, {}, boundary_, nullptr);
    const std::span<const std::byte> bytes = view.Get(cursor_.pos, static_cast<std::size_t>(boundary_ - cursor_.pos));
    kept_.assign(bytes.begin(), bytes.end());
    if (kept_.size() != boundary_ - cursor_.pos) kept_.clear();
  }
  prepared_ = true;
}

ClusterJudgement MediaDataChecker::Test(CandidateCluster& candidate) {
  if (ended_ || !prepared_) return {ClusterFit::kBreaks};
  Cursor cursor = cursor_;
  ChainView view(nullptr, kept_, boundary_, &candidate);
  ChainWalk walk(pattern_, view, boundary_);
  const Step step = walk.Advance(cursor);
  // Units enough that hold where the clip said they begin make it the clip's, even where its
  // bytes end after them (the clip was cut off in this cluster).
  if (walk.SliceDataUnlike()) return {ClusterFit::kBreaks, 0};
  if (walk.Bits() >= kFitBits) return {ClusterFit::kFits, 0};
  if (step == Step::kBroke) return {ClusterFit::kBreaks, 0};
  return {ClusterFit::kSilent, walk.Bits()};
}

}  // namespace pellora
