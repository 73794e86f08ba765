/*
 * Reads the sample tables of every track in a movie box and lays the media they describe out as
 * pieces of the media data. ParseMovie runs each trak through ReadTrack, which takes the codec and
 * NAL length from the first sample entry, sample sizes from stsz or stz2, chunk offsets and
 * samples per chunk, and sync samples. A track whose tables do not hold together refuses the whole
 * movie. LayOut then turns the tables into pieces: one per sample for video and metadata, one per
 * chunk otherwise. It refuses layouts that leave the data range or overlap.
 */
#include "rebuild/sample_tables.hpp"

#include <algorithm>

#include "rebuild/cluster_index.hpp"
#include "rebuild/iso_boxes.hpp"

namespace pellora {

namespace {

// Samples a track may claim: more than a movie of a day at 1000 frames a second is no movie.
constexpr std::uint64_t kMaxSamples = 1ull << 32;

// Sound codecs whose samples are uncompressed; ReadTrack makes these audio whatever the handler
// says.
bool IsPcm(std::uint32_t codec) {
  for (const std::uint32_t pcm : {FourCc("sowt"), FourCc("twos"), FourCc("lpcm"), FourCc("raw "), FourCc("in24"),
                                  FourCc("in32"), FourCc("fl32"), FourCc("fl64"), FourCc("ipcm"), FourCc("NONE")})
    if (codec == pcm) return true;
  return false;
}

// Bytes of one frame of uncompressed sound, from its sound sample entry; 0 when not told.
std::uint32_t PcmFrameBytes(std::span<const std::byte> entry) {
  // Version 1 and 2 entries are read from the field at 44 or 64. Version 0 multiplies channels by
  // whole bytes per sample: 2 channels of 16 bits give 4, of 24 bits give 6, and fewer than 8 bits
  // give 0.
  const auto version = BoxBe16(entry, 16);
  if (!version) return 0;
  if (*version == 1) return BoxBe32(entry, 44).value_or(0);
  if (*version == 2) return BoxBe32(entry, 64).value_or(0);
  const auto channels = BoxBe16(entry, 24);
  const auto bits = BoxBe16(entry, 26);
  if (!channels || !bits) return 0;
  return static_cast<std::uint32_t>(*channels) * (*bits / 8u);
}

// The codec of the first sample entry and, for video, the length of its NAL unit lengths.
bool ReadSampleEntry(std::span<const std::byte> stbl, TrackTables& track) {
  const auto stsd = FindChild(stbl, FourCc("stsd"));
  if (!stsd) return false;
  const std::span<const std::byte> payload = stsd->Payload(stbl);
  const auto entry_box = BoxAt(payload, 8);
  if (!entry_box) return false;
  const std::span<const std::byte> entry = payload.subspan(entry_box->offset, entry_box->size);
  track.codec = entry_box->type;
  const auto config = [&](std::uint32_t type) -> std::optional<std::span<const std::byte>> {
    // A visual sample entry's own fields take 78 bytes after its header; its boxes follow.
    constexpr std::size_t kVisualFields = 8 + 78;
    if (entry.size() < kVisualFields) return std::nullopt;
    const auto box = FindChild(entry.subspan(kVisualFields), type);
    if (!box) return std::nullopt;
    return box->Payload(entry.subspan(kVisualFields));
  };
  if (track.codec == FourCc("avc1") || track.codec == FourCc("avc3")) {
    track.kind = TrackKind::kH264;
    const auto avcc = config(FourCc("avcC"));
    const auto byte = avcc ? BoxBe8(*avcc, 4) : std::nullopt;
    if (!byte) return false;
    // The low two bits of avcC's fifth byte hold the NAL length minus one, giving 1 to 4 bytes.
    // hvcC keeps the same two bits in its 22nd byte.
    track.nal_length = static_cast<std::uint8_t>((*byte & 3) + 1);
  } else if (track.codec == FourCc("hvc1") || track.codec == FourCc("hev1")) {
    track.kind = TrackKind::kH265;
    const auto hvcc = config(FourCc("hvcC"));
    const auto byte = hvcc ? BoxBe8(*hvcc, 21) : std::nullopt;
    if (!byte) return false;
    track.nal_length = static_cast<std::uint8_t>((*byte & 3) + 1);
  } else if (track.codec == FourCc("gpmd")) {
    track.kind = TrackKind::kMetadata;
  }
  // A NAL length of 3 bytes is not one the formats allow.
  if (track.nal_length == 3) return false;
  return true;
}

// False when neither stsz nor stz2 is present, or when the table is shorter than its count.
bool ReadSizes(std::span<const std::byte> stbl, TrackTables& track) {
  if (const auto stsz = FindChild(stbl, FourCc("stsz"))) {
    const std::span<const std::byte> p = stsz->Payload(stbl);
    const auto size = BoxBe32(p, 4);
    const auto count = BoxBe32(p, 8);
    if (!size || !count) return false;
    track.sample_count = *count;
    track.constant_size = *size;
    // A nonzero stsz size means every sample has that size and no table follows.
    if (*size != 0) return true;
    // Reading the count at offset 8 proved the payload holds 12 bytes, so the subtraction cannot
    // wrap.
    if ((p.size() - 12) / 4 < *count) return false;
    track.sizes.resize(*count);
    for (std::uint32_t i = 0; i < *count; ++i) track.sizes[i] = *BoxBe32(p, 12 + 4ull * i);
    return true;
  }
  const auto stz2 = FindChild(stbl, FourCc("stz2"));
  if (!stz2) return false;
  const std::span<const std::byte> p = stz2->Payload(stbl);
  const auto field = BoxBe8(p, 7);
  const auto count = BoxBe32(p, 8);
  // Sizes are compared in bits so that odd counts of 4-bit fields are judged exactly: 5 entries
  // need 20 bits, which is 3 bytes.
  if (!field || !count || (*field != 4 && *field != 8 && *field != 16)) return false;
  const std::uint64_t bits = std::uint64_t{*count} * *field;
  if ((p.size() - 12) * 8 < bits) return false;
  track.sample_count = *count;
  track.sizes.resize(*count);
  for (std::uint32_t i = 0; i < *count; ++i) {
    if (*field == 16) {
      track.sizes[i] = *BoxBe16(p, 12 + 2ull * i);
    } else if (*field == 8) {
      track.sizes[i] = *BoxBe8(p, 12 + std::uint64_t{i});
    } else {
      // Two 4-bit sizes share a byte, the even sample in the high half: 0x3A gives 3 then 10.
      const std::uint8_t byte = *BoxBe8(p, 12 + std::uint64_t{i} / 2);
      track.sizes[i] = i % 2 == 0 ? byte >> 4 : byte & 0x0F;
    }
  }
  return true;
}

bool ReadChunks(std::span<const std::byte> stbl, TrackTables& track) {
  if (const auto stco = FindChild(stbl, FourCc("stco"))) {
    const std::span<const std::byte> p = stco->Payload(stbl);
    const auto count = BoxBe32(p, 4);
    // Reading the count proved 8 payload bytes, so the length check cannot wrap. stco is used when
    // both tables exist.
    if (!count || (p.size() - 8) / 4 < *count) return false;
    track.chunk_offsets.resize(*count);
    for (std::uint32_t i = 0; i < *count; ++i) track.chunk_offsets[i] = *BoxBe32(p, 8 + 4ull * i);
  } else if (const auto co64 = FindChild(stbl, FourCc("co64"))) {
    const std::span<const std::byte> p = co64->Payload(stbl);
    const auto count = BoxBe32(p, 4);
    if (!count || (p.size() - 8) / 8 < *count) return false;
    track.chunk_offsets.resize(*count);
    for (std::uint32_t i = 0; i < *count; ++i) track.chunk_offsets[i] = *BoxBe64(p, 8 + 8ull * i);
  } else {
    return false;
  }
  // Samples per chunk: each entry holds from its first chunk up to the next entry's.
  const auto stsc = FindChild(stbl, FourCc("stsc"));
  if (!stsc) return false;
  const std::span<const std::byte> p = stsc->Payload(stbl);
  const auto entries = BoxBe32(p, 4);
  if (!entries || (p.size() - 8) / 12 < *entries) return false;
  const std::uint64_t chunks = track.chunk_offsets.size();
  track.chunk_samples.assign(chunks, 0);
  std::uint64_t total = 0;
  for (std::uint32_t i = 0; i < *entries; ++i) {
    const std::uint64_t first = *BoxBe32(p, 8 + 12ull * i);
    const std::uint32_t samples = *BoxBe32(p, 12 + 12ull * i);
    const std::uint64_t next = i + 1 < *entries ? *BoxBe32(p, 8 + 12ull * (i + 1)) : chunks + 1;
    // Entries run forward from chunk 1 and leave no chunk without samples.
    if (first == 0 || first > chunks || next <= first || next > chunks + 1 || samples == 0) return false;
    if (i == 0 && first != 1) return false;
    // Dividing first checks that this entry cannot carry the total past kMaxSamples without
    // overflowing the product.
    if (samples > (kMaxSamples - total) / (next - first)) return false;
    // With 10 chunks and entries (1, 30) and (9, 20), chunks 1 to 8 hold 30 samples and 9 and 10
    // hold 20. The total of 280 must equal the size table's count.
    for (std::uint64_t c = first; c < next; ++c) track.chunk_samples[c - 1] = samples;
    total += (next - first) * samples;
  }
  // With no entries the total stays 0, so only a track of no samples passes.
  return total == track.sample_count;
}

// nullopt when mdia, minf or stbl is missing, or when the sample entry, size or chunk tables fail.
// hdlr and stss are optional.
std::optional<TrackTables> ReadTrack(std::span<const std::byte> trak) {
  const auto mdia = FindChild(trak, FourCc("mdia"));
  if (!mdia) return std::nullopt;
  const std::span<const std::byte> media = mdia->Payload(trak);
  const auto hdlr = FindChild(media, FourCc("hdlr"));
  const auto minf = FindChild(media, FourCc("minf"));
  if (!minf) return std::nullopt;
  const auto stbl_box = FindChild(minf->Payload(media), FourCc("stbl"));
  if (!stbl_box) return std::nullopt;
  const std::span<const std::byte> stbl = stbl_box->Payload(minf->Payload(media));
  TrackTables track;
  if (!ReadSampleEntry(stbl, track) || !ReadSizes(stbl, track) || !ReadChunks(stbl, track)) return std::nullopt;
  // The handler type follows hdlr's version, flags and pre-defined field. A missing hdlr reads as
  // 0, leaving the kind to the codec.
  const std::uint32_t handler = hdlr ? BoxBe32(hdlr->Payload(media), 8).value_or(0) : 0;
  if (track.kind == TrackKind::kOther && handler == FourCc("soun")) track.kind = TrackKind::kAudio;
  if (IsPcm(track.codec)) {
    track.kind = TrackKind::kAudio;
    // Old sound entries count bytes as samples of size 1; the frame is what each sample is.
    const auto stsd = FindChild(stbl, FourCc("stsd"));
    const auto entry = stsd ? BoxAt(stsd->Payload(stbl), 8) : std::nullopt;
    // Only a constant size of 1 is replaced, and only by a frame size above 1: a version 0 stereo
    // 16-bit entry turns 1 into 4.
    if (entry && track.constant_size == 1) {
      const std::uint32_t frame = PcmFrameBytes(stsd->Payload(stbl).subspan(entry->offset, entry->size));
      if (frame > 1) track.constant_size = frame;
    }
  }
  if (const auto stss = FindChild(stbl, FourCc("stss"))) {
    const std::span<const std::byte> p = stss->Payload(stbl);
    const auto count = BoxBe32(p, 4);
    // A sync table shorter than its count is passed over, leaving sync_samples empty, rather than
    // refusing the track.
    if (count && (p.size() - 8) / 4 >= *count) {
      track.sync_samples.resize(*count);
      for (std::uint32_t i = 0; i < *count; ++i) track.sync_samples[i] = *BoxBe32(p, 8 + 4ull * i);
    }
  }
  return track;
}

}  // namespace

std::optional<MovieTables> ParseMovie(std::span<const std::byte> moov) {
  const auto box = BoxAt(moov, 0);
  if (!box || box->type != FourCc("moov")) return std::nullopt;
  const std::span<const std::byte> payload = box->Payload(moov);
  MovieTables movie;
  for (std::uint64_t at = 0; at < payload.size();) {
    const auto child = BoxAt(payload, at);
    if (!child) return std::nullopt;
    if (child->type == FourCc("trak")) {
      auto track = ReadTrack(child->Payload(payload));
      if (!track) return std::nullopt;
      movie.tracks.push_back(std::move(*track));
    }
    at = child->End();
  }
  if (movie.tracks.empty()) return std::nullopt;
  return movie;
}

// nullopt when the pieces would exceed max_pieces, when a chunk or sample lies outside
// [data_begin, data_end], when two pieces overlap, or when none remains.
std::optional<MediaLayout> LayOut(const MovieTables& movie, std::uint64_t data_begin, std::uint64_t data_end,
                                  std::size_t max_pieces) {
  // Pieces first counted, so that a table of billions of samples is refused before any is made.
  std::uint64_t pieces = 0;
  for (const TrackTables& track : movie.tracks) {
    const bool per_sample =
        track.kind == TrackKind::kH264 || track.kind == TrackKind::kH265 || track.kind == TrackKind::kMetadata;
    // The sum is checked after each track, so counting stops at the first track that pushes it
    // past max_pieces.
    pieces += per_sample ? track.sample_count : track.chunk_offsets.size();
    if (pieces > max_pieces) return std::nullopt;
  }
  MediaLayout layout;
  layout.pieces.reserve(static_cast<std::size_t>(pieces));
  for (std::uint32_t t = 0; t < movie.tracks.size(); ++t) {
    const TrackTables& track = movie.tracks[t];
    const bool per_sample =
        track.kind == TrackKind::kH264 || track.kind == TrackKind::kH265 || track.kind == TrackKind::kMetadata;
    const bool video = track.kind == TrackKind::kH264 || track.kind == TrackKind::kH265;
    std::uint64_t sample = 0;
    for (std::size_t c = 0; c < track.chunk_offsets.size(); ++c) {
      std::uint64_t at = track.chunk_offsets[c];
      const std::uint32_t count = track.chunk_samples[c];
      if (at < data_begin || at > data_end) return std::nullopt;
      if (per_sample) {
        // Samples of a chunk lie back to back from its offset: sizes 100 and 60 at offset 5000
        // give pieces at 5000 and 5100. Zero-sized samples make no piece but still take their
        // sample number.
        for (std::uint32_t i = 0; i < count; ++i, ++sample) {
          const std::uint64_t size = track.SizeOf(sample);
          if (size > data_end - at) return std::nullopt;
          if (size > 0) layout.pieces.push_back({at, size, t, sample, 1});
          at += size;
        }
      } else {
        std::uint64_t size = 0;
        if (track.constant_size != 0) {
          // Dividing before multiplying checks the chunk fits without count times size
          // overflowing.
          if (count > (data_end - at) / track.constant_size) return std::nullopt;
          size = std::uint64_t{count} * track.constant_size;
        } else {
          for (std::uint32_t i = 0; i < count; ++i) {
            // ReadChunks made the chunk sample counts add up to sample_count, the length of this
            // table, so sample + i stays in range.
            size += track.sizes[static_cast<std::size_t>(sample + i)];
            if (size > data_end - at) return std::nullopt;
          }
        }
        if (size > 0) layout.pieces.push_back({at, size, t, sample, count});
        sample += count;
      }
    }
    layout.samples += track.sample_count;
    if (video) layout.video_samples += track.sample_count;
  }
  // After sorting by offset, each piece must end at or before the next one begins; touching pieces
  // are allowed.
  std::sort(layout.pieces.begin(), layout.pieces.end(),
            [](const MediaPiece& a, const MediaPiece& b) { return a.offset < b.offset; });
  for (std::size_t i = 1; i < layout.pieces.size(); ++i)
    if (layout.pieces[i - 1].offset + layout.pieces[i - 1].size > layout.pieces[i].offset) return std::nullopt;
  if (layout.pieces.empty()) return std::nullopt;
  layout.first = layout.pieces.front().offset;
  layout.end = layout.pieces.back().offset + layout.pieces.back().size;
  return layout;
}

}  // namespace pellora
