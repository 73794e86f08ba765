/*
 * Builds a movie box from a reference clip's boxes and the samples a media data walk found.
 * WriteMovie turns the walked pictures, sound chunks and telemetry samples into one TrackSamples
 * each, with offsets relative to the file's first byte, and converts each track's length to the
 * movie timescale. It then writes the movie header with its duration reset, followed by a trak per
 * track: copied from the reference, headers' durations reset, edit list dropped and sample table
 * rebuilt from the samples. Boxes open with a placeholder size that Close patches, so each Open
 * needs a Close on the same offset, innermost first.
 */
#include "rebuild/movie_writer.hpp"

#include <algorithm>
#include <span>

#include "rebuild/cluster_index.hpp"
#include "rebuild/iso_boxes.hpp"

namespace pellora {

namespace {

// Boxes written big-endian into one growing buffer; a box's size is set when it closes.
class BoxWriter {
 public:
  // Writes a zero size and the type, returning the box's start for Close; the header is always 8
  // bytes, never a 64-bit size.
  std::size_t Open(std::uint32_t type) {
    const std::size_t at = out_.size();
    U32(0);
    U32(type);
    return at;
  }
  // The size counts everything written since Open, header included, so nested boxes must close
  // before their parent.
  void Close(std::size_t at) { Set32(at, static_cast<std::uint32_t>(out_.size() - at)); }
  void Set32(std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out_[at + i] = static_cast<std::byte>(v >> (24 - 8 * i));
  }
  void U8(std::uint8_t v) { out_.push_back(static_cast<std::byte>(v)); }
  void U32(std::uint32_t v) {
    for (int i = 3; i >= 0; --i) U8(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  void U64(std::uint64_t v) {
    U32(static_cast<std::uint32_t>(v >> 32));
    U32(static_cast<std::uint32_t>(v));
  }
  void Bytes(std::span<const std::byte> bytes) { out_.insert(out_.end(), bytes.begin(), bytes.end()); }
  std::size_t Size() const { return out_.size(); }
  std::vector<std::byte> Take() { return std::move(out_); }
  // A header's duration field: 32 bits in version 0, 64 in version 1, at these payload offsets.
  void SetDuration(std::size_t box, std::size_t offset0, std::size_t offset1, std::uint64_t duration) {
    // Assumes an 8-byte header, as Open and CopyHeader write it, so the version is the payload's
    // first byte.
    const std::size_t payload = box + 8;
    const auto version = std::to_integer<std::uint8_t>(out_[payload]);
    if (version == 1) {
      for (int i = 0; i < 8; ++i) out_[payload + offset1 + i] = static_cast<std::byte>(duration >> (56 - 8 * i));
    } else {
      // Version 0 holds only 32 bits, so a longer duration is clamped to UINT32_MAX rather than
      // wrapped.
      const auto value = static_cast<std::uint32_t>(std::min<std::uint64_t>(duration, UINT32_MAX));
      for (int i = 0; i < 4; ++i) out_[payload + offset0 + i] = static_cast<std::byte>(value >> (24 - 8 * i));
    }
  }

 private:
  std::vector<std::byte> out_;
};

// One track's samples as the new tables list them.
struct TrackSamples {
  std::uint64_t count = 0;
  std::vector<std::uint32_t> sizes;  // empty: every sample `constant` bytes (the table's own constant)
  std::uint32_t constant = 0;
  std::vector<std::uint64_t> chunk_offsets;  // file offsets
  // Samples per chunk, parallel to chunk_offsets.
  std::vector<std::uint32_t> chunk_samples;
  std::vector<std::uint32_t> sync;  // 1-based; empty with all_sync
  // Stays true only when every sample is a key; then no stss is written and sync goes unused.
  bool all_sync = true;
};

// A chunk opens where the walk marked one or where a picture does not start right after the
// previous one: pictures at 100 (size 50), 150 (size 20) and 400 give chunks at 100 with 2 samples
// and 400 with 1, less file_start.
TrackSamples PictureSamples(const WalkedMedia& media, std::uint64_t file_start) {
  TrackSamples samples;
  samples.count = media.pictures.size();
  samples.sizes.reserve(media.pictures.size());
  for (std::size_t i = 0; i < media.pictures.size(); ++i) {
    const WalkedPicture& picture = media.pictures[i];
    samples.sizes.push_back(picture.size);
    const bool follows = i > 0 && media.pictures[i - 1].offset + media.pictures[i - 1].size == picture.offset;
    if (picture.opens_chunk || !follows) {
      samples.chunk_offsets.push_back(picture.offset - file_start);
      samples.chunk_samples.push_back(0);
    }
    // The first picture always opens a chunk, since follows is false for i == 0, so back() exists
    // here.
    ++samples.chunk_samples.back();
    if (picture.key) {
      samples.sync.push_back(static_cast<std::uint32_t>(i + 1));
    } else {
      samples.all_sync = false;
    }
  }
  return samples;
}

TrackSamples SoundSamples(const ReferenceTrack& track, const WalkedMedia& media, std::uint64_t file_start) {
  TrackSamples samples;
  const bool pcm = track.sound == SoundKind::kPcm;
  // PCM with a fixed size in the reference keeps sizes empty so stsz writes only the constant; all
  // other sound has constant 0.
  samples.constant = pcm && track.stsz_constant != 0 ? track.stsz_constant : 0;
  for (const WalkedSound& chunk : media.sound) {
    // A chunk with no frames, or too many for stsc's 32-bit field, is left out with its offset and
    // sizes.
    if (chunk.frames == 0 || chunk.frames > UINT32_MAX) continue;
    samples.chunk_offsets.push_back(chunk.offset - file_start);
    samples.chunk_samples.push_back(static_cast<std::uint32_t>(chunk.frames));
    samples.count += chunk.frames;
    // PCM without a constant lists pcm_frame_bytes once per frame; other sound takes the walk's
    // own sizes.
    if (pcm && samples.constant == 0) {
      samples.sizes.insert(samples.sizes.end(), static_cast<std::size_t>(chunk.frames), track.pcm_frame_bytes);
    } else if (!pcm) {
      samples.sizes.insert(samples.sizes.end(), chunk.sizes.begin(), chunk.sizes.end());
    }
  }
  return samples;
}

// Each telemetry sample is its own one-sample chunk, so stsc compresses to one entry.
TrackSamples TelemetrySamples(const WalkedMedia& media, std::uint64_t file_start) {
  TrackSamples samples;
  for (const WalkedTelemetry& sample : media.telemetry) {
    samples.chunk_offsets.push_back(sample.offset - file_start);
    samples.chunk_samples.push_back(1);
    samples.sizes.push_back(sample.size);
    ++samples.count;
  }
  return samples;
}

void WriteTables(BoxWriter& out, const ReferenceTrack& track, const TrackSamples& samples) {
  std::size_t box = out.Open(FourCc("stsd"));
  out.U32(0);
  out.U32(1);
  // One description, the reference's entry as is, so every stsc entry below names description 1.
  out.Bytes(track.entry);
  out.Close(box);

  box = out.Open(FourCc("stts"));
  out.U32(0);
  // Every sample gets the reference's sample_delta, so one stts entry covers all; no samples
  // writes zero entries.
  out.U32(samples.count > 0 ? 1 : 0);
  if (samples.count > 0) {
    out.U32(static_cast<std::uint32_t>(samples.count));
    out.U32(track.sample_delta);
  }
  out.Close(box);

  // Without stss every sample counts as a sync sample, so the box is written only when some sample
  // is not a key.
  if (!samples.all_sync) {
    box = out.Open(FourCc("stss"));
    out.U32(0);
    out.U32(static_cast<std::uint32_t>(samples.sync.size()));
    for (const std::uint32_t sample : samples.sync) out.U32(sample);
    out.Close(box);
  }

  box = out.Open(FourCc("stsc"));
  out.U32(0);
  // The entry count is known only after the run-length pass, so a zero is written and patched at
  // count_at.
  const std::size_t count_at = out.Size();
  out.U32(0);
  std::uint32_t entries = 0;
  for (std::size_t c = 0; c < samples.chunk_samples.size(); ++c) {
    // An entry is written only where the samples per chunk change, first chunk 1-based: {3, 3, 2}
    // gives (1, 3) and (3, 2).
    if (c > 0 && samples.chunk_samples[c] == samples.chunk_samples[c - 1]) continue;
    out.U32(static_cast<std::uint32_t>(c + 1));
    out.U32(samples.chunk_samples[c]);
    out.U32(1);
    ++entries;
  }
  out.Set32(count_at, entries);
  out.Close(box);

  box = out.Open(FourCc("stsz"));
  out.U32(0);
  // A sample size of zero means a per-sample list follows; with no list the constant stands for
  // every sample.
  out.U32(samples.sizes.empty() ? samples.constant : 0);
  out.U32(static_cast<std::uint32_t>(samples.count));
  for (const std::uint32_t size : samples.sizes) out.U32(size);
  out.Close(box);

  // stco is kept unless some offset exceeds UINT32_MAX; then every offset is written in 64 bits.
  const bool wide = std::any_of(samples.chunk_offsets.begin(), samples.chunk_offsets.end(),
                                [](std::uint64_t o) { return o > UINT32_MAX; });
  box = out.Open(wide ? FourCc("co64") : FourCc("stco"));
  out.U32(0);
  out.U32(static_cast<std::uint32_t>(samples.chunk_offsets.size()));
  for (const std::uint64_t offset : samples.chunk_offsets) {
    if (wide) {
      out.U64(offset);
    } else {
      out.U32(static_cast<std::uint32_t>(offset));
    }
  }
  out.Close(box);
}

// Copies the boxes of payload, writing the ones `rewrite` takes its own way.
template <typename Rewrite>
bool CopyChildren(BoxWriter& out, std::span<const std::byte> payload, Rewrite rewrite) {
  // A box BoxAt cannot read fails the whole copy, leaving what was already written in out.
  for (std::uint64_t at = 0; at < payload.size();) {
    const auto box = BoxAt(payload, at);
    if (!box) return false;
    // rewrite returns true when it wrote the box itself; otherwise the box, header included, is
    // copied verbatim.
    if (!rewrite(*box, box->Payload(payload))) out.Bytes(payload.subspan(box->offset, box->size));
    at = box->End();
  }
  return true;
}

// A header box copied with its duration set (tkhd: 20/28; mvhd and mdhd: 16/24).
bool CopyHeader(BoxWriter& out, const IsoBox& box, std::span<const std::byte> payload, std::uint64_t duration,
                std::size_t offset0, std::size_t offset1) {
  const auto version = BoxBe8(payload, 0);
  // SetDuration finds the version right after an 8-byte header, and the payload must reach its
  // version's duration field.
  if (!version || payload.size() < (*version == 1 ? offset1 + 8 : offset0 + 4) || box.header != 8) return false;
  const std::size_t at = out.Size();
  // The payload keeps its length, only the duration bytes change, so the old size still holds.
  out.U32(static_cast<std::uint32_t>(box.size));
  out.U32(box.type);
  out.Bytes(payload);
  out.SetDuration(at, offset0, offset1, duration);
  return true;
}

std::optional<std::uint32_t> Timescale(std::span<const std::byte> header_payload) {
  const auto version = BoxBe8(header_payload, 0);
  if (!version) return std::nullopt;
  // After version/flags, creation and modification times: 4+4+4 = 12 in version 0, 4+8+8 = 20 in
  // version 1. A zero timescale is refused since in_movie divides by it.
  const auto scale = BoxBe32(header_payload, *version == 1 ? 20 : 12);
  if (!scale || *scale == 0) return std::nullopt;
  return scale;
}

bool WriteTrack(BoxWriter& out, const ReferenceTrack& track, const TrackSamples& samples,
                std::uint64_t movie_duration) {
  const auto trak = BoxAt(track.trak, 0);
  if (!trak) return false;
  // In the track's own timescale: 300 samples of delta 1001 give 300300.
  const std::uint64_t media_duration = samples.count * track.sample_delta;
  // Cleared by any header that cannot take its duration; children are copied first, then their
  // result is joined in (a copy may clear it while it runs).
  bool ok = true;
  // stbl is replaced by tables built from samples; every other child of minf is copied.
  const auto copy_minf = [&](std::span<const std::byte> payload) {
    return CopyChildren(out, payload, [&](const IsoBox& box, auto) {
      if (box.type != FourCc("stbl")) return false;
      const std::size_t stbl = out.Open(FourCc("stbl"));
      WriteTables(out, track, samples);
      out.Close(stbl);
      return true;
    });
  };
  const auto copy_mdia = [&](std::span<const std::byte> payload) {
    return CopyChildren(out, payload, [&](const IsoBox& box, auto media) {
      // mdhd takes the media's duration in the track timescale; tkhd below takes the
      // movie-timescale one.
      if (box.type == FourCc("mdhd")) {
        const bool header = CopyHeader(out, box, media, media_duration, 16, 24);
        ok = ok && header;
        return true;
      }
      if (box.type != FourCc("minf")) return false;
      const std::size_t minf = out.Open(FourCc("minf"));
      const bool copied = copy_minf(media);
      ok = ok && copied;
      out.Close(minf);
      return true;
    });
  };
  const std::size_t at = out.Open(FourCc("trak"));
  const bool copied = CopyChildren(out, trak->Payload(track.trak), [&](const IsoBox& box, auto payload) {
    if (box.type == FourCc("tkhd")) {
      const bool header = CopyHeader(out, box, payload, movie_duration, 20, 28);
      ok = ok && header;
      return true;
    }
    if (box.type == FourCc("edts")) return true;  // the reference's edits are of its own length
    if (box.type != FourCc("mdia")) return false;
    const std::size_t mdia = out.Open(FourCc("mdia"));
    const bool media = copy_mdia(payload);
    ok = ok && media;
    out.Close(mdia);
    return true;
  });
  out.Close(at);
  // Fails when a box could not be read or any header could not take its duration.
  return copied && ok;
}

}  // namespace

double WalkedSeconds(const ReferenceClip& reference, const WalkedMedia& media) {
  if (!reference.video || reference.video->timescale == 0) return 0;
  // 300 pictures of delta 1001 at timescale 30000 give 10.01 s; no video or a zero timescale gives
  // 0.
  return static_cast<double>(media.pictures.size()) * reference.video->sample_delta / reference.video->timescale;
}

std::optional<std::vector<std::byte>> WriteMovie(const ReferenceClip& reference, const WalkedMedia& media,
                                                 std::uint64_t file_start) {
  if (!reference.video || media.pictures.empty()) return std::nullopt;
  const auto mvhd = BoxAt(reference.mvhd, 0);
  // CopyHeader takes only 8-byte headers, so a longer mvhd header fails here before anything is
  // written.
  if (!mvhd || mvhd->header != 8) return std::nullopt;
  const auto movie_scale = Timescale(mvhd->Payload(reference.mvhd));
  if (!movie_scale) return std::nullopt;
  const TrackSamples pictures = PictureSamples(media, file_start);
  const ReferenceTrack& video = *reference.video;
  std::optional<TrackSamples> sound;
  if (reference.sound && !media.sound.empty()) sound = SoundSamples(*reference.sound, media, file_start);
  // count × delta rescaled to the movie timescale and truncated: 300 × 1001 × 1000 / 30000 =
  // 10010. The long double keeps the product from wrapping 64 bits.
  const auto in_movie = [&](const ReferenceTrack& track, std::uint64_t count) {
    return static_cast<std::uint64_t>(static_cast<long double>(count) * track.sample_delta * *movie_scale /
                                      track.timescale);
  };
  std::optional<TrackSamples> telemetry;
  if (reference.metadata && !media.telemetry.empty()) telemetry = TelemetrySamples(media, file_start);
  // The movie lasts as long as the longer of video and sound; telemetry does not lengthen it.
  std::uint64_t duration = in_movie(video, pictures.count);
  if (sound) duration = std::max(duration, in_movie(*reference.sound, sound->count));

  BoxWriter out;
  const std::size_t moov = out.Open(FourCc("moov"));
  // Tracks follow mvhd as video, sound, telemetry; any failure drops the whole box, never
  // returning part of one.
  if (!CopyHeader(out, *mvhd, mvhd->Payload(reference.mvhd), duration, 16, 24)) return std::nullopt;
  if (!WriteTrack(out, video, pictures, in_movie(video, pictures.count))) return std::nullopt;
  if (sound && !WriteTrack(out, *reference.sound, *sound, in_movie(*reference.sound, sound->count)))
    return std::nullopt;
  // The telemetry as its camera kept it, each sample lasting what the reference's do.
  if (telemetry && !WriteTrack(out, *reference.metadata, *telemetry, in_movie(*reference.metadata, telemetry->count)))
    return std::nullopt;
  // Closing moov last sets its size over every track written inside it.
  out.Close(moov);
  return out.Take();
}

}  // namespace pellora
