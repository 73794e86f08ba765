/*
 * Reads a camera's complete clip into a ReferenceClip. ReadReferenceFile walks the file's
 * top-level boxes to its first movie box and hands those bytes to ReadReferenceMovie. That
 * function has ParseMovie check every track's tables, then pairs each trak child, in order, with
 * its parsed tables. ReadTrack copies the track box, its first sample entry and its codec
 * configuration, and derives the timescale, the most common sample duration and, for LPCM, the
 * usual chunk sizes. SameSettings compares two references track by track.
 */
#include "rebuild/reference_clip.hpp"

#include <algorithm>
#include <array>
#include <map>

#include "common/byte_reader.hpp"
#include "rebuild/cluster_index.hpp"
#include "rebuild/iso_boxes.hpp"
#include "rebuild/medium_bytes.hpp"
#include "rebuild/video_rebuild.hpp"
#include "storage/source.hpp"

namespace pellora {

namespace {

std::vector<std::byte> Copy(std::span<const std::byte> bytes) { return {bytes.begin(), bytes.end()}; }

std::span<const std::byte> Whole(std::span<const std::byte> within, const IsoBox& box) {
  return within.subspan(box.offset, box.size);
}

// The child at a path of box types below payload.
std::optional<std::span<const std::byte>> PayloadAt(std::span<const std::byte> payload,
                                                    std::initializer_list<std::uint32_t> path) {
  // Each type is searched for only in the payload the previous one reached, so a missing step
  // gives nullopt.
  for (const std::uint32_t type : path) {
    const auto box = FindChild(payload, type);
    if (!box) return std::nullopt;
    payload = box->Payload(payload);
  }
  return payload;
}

// An MPEG-4 descriptor's length: up to four bytes of seven bits each.
std::optional<std::uint32_t> DescriptorLength(std::span<const std::byte> bytes, std::uint64_t& at) {
  std::uint32_t length = 0;
  // A set high bit means another byte follows: 0x81 0x00 gives 128, and 0x80 0x80 0x80 0x22 gives
  // 34. A fourth byte still flagged, or bytes running out, gives nullopt. `at` ends past the last
  // byte read.
  for (int i = 0; i < 4; ++i) {
    const auto byte = BoxBe8(bytes, at++);
    if (!byte) return std::nullopt;
    length = (length << 7) | (*byte & 0x7F);
    if ((*byte & 0x80) == 0) return length;
  }
  return std::nullopt;
}

// The AudioSpecificConfig in an esds payload: ES descriptor, decoder config, decoder specific info.
std::optional<std::span<const std::byte>> AudioSpecificConfig(std::span<const std::byte> esds) {
  std::uint64_t at = 4;  // version and flags
  if (BoxBe8(esds, at++) != 0x03) return std::nullopt;
  if (!DescriptorLength(esds, at)) return std::nullopt;
  // The flags byte follows the descriptor's two-byte ES id, so it is read at at + 2 before at
  // skips all three. A short payload reads as nullopt at each tag check and fails the compare.
  const auto flags = BoxBe8(esds, at + 2);
  if (!flags) return std::nullopt;
  at += 3;
  // Optional fields the flags announce are stepped over: 0x80 a two-byte dependency, 0x40 a URL
  // after its length byte, 0x20 a two-byte OCR id.
  if ((*flags & 0x80) != 0) at += 2;
  if ((*flags & 0x40) != 0) {
    const auto url = BoxBe8(esds, at);
    if (!url) return std::nullopt;
    at += 1 + *url;
  }
  if ((*flags & 0x20) != 0) at += 2;
  if (BoxBe8(esds, at++) != 0x04) return std::nullopt;
  if (!DescriptorLength(esds, at)) return std::nullopt;
  // The decoder config's fixed fields before its children: object type, stream type, buffer size
  // and two bit rates.
  at += 13;
  if (BoxBe8(esds, at++) != 0x05) return std::nullopt;
  const auto length = DescriptorLength(esds, at);
  if (!length || !Fits(esds, at, *length) || *length == 0) return std::nullopt;
  return esds.subspan(at, *length);
}

// The boxes after a sound sample entry's own fields (28 bytes, 16 more in version 1, 36 in 2).
std::optional<std::span<const std::byte>> SoundEntryBoxes(std::span<const std::byte> entry) {
  const auto version = BoxBe16(entry, 16);
  if (!version) return std::nullopt;
  // Version 0, and any unknown version, has only the base fields: 36 bytes with the header.
  // Version 1 takes 52 and version 2 takes 72.
  const std::uint64_t fields = 8 + 28 + (*version == 1 ? 16 : *version == 2 ? 36 : 0);
  if (entry.size() < fields) return std::nullopt;
  return entry.subspan(fields);
}

std::optional<std::span<const std::byte>> FindEsds(std::span<const std::byte> boxes) {
  if (const auto esds = FindChild(boxes, FourCc("esds"))) return esds->Payload(boxes);
  // QuickTime keeps it inside a "wave" box.
  if (const auto wave = FindChild(boxes, FourCc("wave"))) return FindEsds(wave->Payload(boxes));
  return std::nullopt;
}

// The timescale of a media header, version 0 or 1.
std::optional<std::uint32_t> HeaderTimescale(std::span<const std::byte> payload) {
  // Version 1 stores its two times in 64 bits, which moves the timescale from offset 12 to 20. Any
  // other version is read as version 0.
  const auto version = BoxBe8(payload, 0);
  if (!version) return std::nullopt;
  return BoxBe32(payload, *version == 1 ? 20 : 12);
}

// nullopt without a media header, sample table, first sample entry, nonzero timescale or nonzero
// duration, or for video without avcC/hvcC.
std::optional<ReferenceTrack> ReadTrack(std::span<const std::byte> trak_box, const TrackTables& tables) {
  ReferenceTrack track;
  track.kind = tables.kind;
  track.codec = tables.codec;
  track.nal_length = tables.nal_length;
  track.trak = Copy(trak_box);
  const std::span<const std::byte> trak = trak_box.subspan(8);
  const auto mdhd = PayloadAt(trak, {FourCc("mdia"), FourCc("mdhd")});
  const auto stbl = PayloadAt(trak, {FourCc("mdia"), FourCc("minf"), FourCc("stbl")});
  if (!mdhd || !stbl) return std::nullopt;
  const auto timescale = HeaderTimescale(*mdhd);
  if (!timescale || *timescale == 0) return std::nullopt;
  track.timescale = *timescale;
  const auto stsd = FindChild(*stbl, FourCc("stsd"));
  const auto entry = stsd ? BoxAt(stsd->Payload(*stbl), 8) : std::nullopt;
  if (!entry) return std::nullopt;
  track.entry = Copy(Whole(stsd->Payload(*stbl), *entry));
  // The most common sample duration.
  const auto stts = PayloadAt(*stbl, {FourCc("stts")});
  const auto entries = stts ? BoxBe32(*stts, 4) : std::nullopt;
  if (!entries) return std::nullopt;
  std::uint64_t most = 0;
  // At most 4096 entries are weighed. The delta with the largest count wins, the earlier one keeps
  // ties, and a zero delta never wins: (300, 1001) and (1, 500) give 1001. An unreadable entry
  // refuses the track.
  for (std::uint32_t i = 0; i < *entries && i < 4096; ++i) {
    const auto count = BoxBe32(*stts, 8 + 8ull * i);
    const auto delta = BoxBe32(*stts, 12 + 8ull * i);
    if (!count || !delta) return std::nullopt;
    if (*count > most && *delta != 0) most = *count, track.sample_delta = *delta;
  }
  if (track.sample_delta == 0) return std::nullopt;
  const auto stsz = PayloadAt(*stbl, {FourCc("stsz")});
  track.stsz_constant = stsz ? BoxBe32(*stsz, 4).value_or(0) : 0;
  for (const std::uint32_t samples : tables.chunk_samples)
    track.most_chunk_samples = std::max(track.most_chunk_samples, samples);

  const std::span<const std::byte> entry_bytes = track.entry;
  // Video keeps the payload of its avcC or hvcC box, searched for after the visual entry's 78
  // bytes of own fields.
  if (track.kind == TrackKind::kH264 || track.kind == TrackKind::kH265) {
    constexpr std::size_t kVisualFields = 8 + 78;
    if (entry_bytes.size() < kVisualFields) return std::nullopt;
    const auto config =
        FindChild(entry_bytes.subspan(kVisualFields), track.kind == TrackKind::kH264 ? FourCc("avcC") : FourCc("hvcC"));
    if (!config) return std::nullopt;
    track.config = Copy(config->Payload(entry_bytes.subspan(kVisualFields)));
    return track;
  }
  if (track.kind != TrackKind::kAudio) return track;
  if (track.codec == FourCc("mp4a")) {
    const auto boxes = SoundEntryBoxes(entry_bytes);
    const auto esds = boxes ? FindEsds(*boxes) : std::nullopt;
    const auto config = esds ? AudioSpecificConfig(*esds) : std::nullopt;
    // Without a readable config the track returns with sound kNone, which ReadReferenceMovie does
    // not keep.
    if (!config) return track;
    track.sound = SoundKind::kAac;
    track.config = Copy(*config);
  } else if (tables.constant_size != 0 && tables.sizes.empty()) {
    track.sound = SoundKind::kPcm;
    track.pcm_frame_bytes = tables.constant_size;
    // The chunk sizes its muxer wrote, the most common first.
    std::map<std::uint64_t, std::uint64_t> counts;
    // Each chunk's bytes are its samples times the frame size: chunks of 1024, 1024 and 512
    // samples at 4 bytes count {2048: 1, 4096: 2}.
    for (const std::uint32_t samples : tables.chunk_samples) ++counts[std::uint64_t{samples} * tables.constant_size];
    std::vector<std::pair<std::uint64_t, std::uint64_t>> by_count(counts.begin(), counts.end());
    // The map leaves sizes ascending, and the stable sort keeps that order among ties. The example
    // gives 4096 then 2048, and at most 64 sizes are kept.
    std::stable_sort(by_count.begin(), by_count.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    for (std::size_t i = 0; i < by_count.size() && i < 64; ++i) track.chunk_bytes.push_back(by_count[i].first);
  }
  return track;
}

}  // namespace

std::optional<ReferenceClip> ReadReferenceMovie(std::span<const std::byte> moov) {
  const auto tables = ParseMovie(moov);
  const auto box = BoxAt(moov, 0);
  if (!tables || !box) return std::nullopt;
  const std::span<const std::byte> payload = box->Payload(moov);
  ReferenceClip clip;
  const auto mvhd = FindChild(payload, FourCc("mvhd"));
  if (!mvhd) return std::nullopt;
  clip.mvhd = Copy(Whole(payload, *mvhd));
  std::size_t track = 0;
  // The n-th trak child pairs with tracks[n], because ParseMovie pushed them in the same order.
  for (std::uint64_t at = 0; at < payload.size();) {
    const auto child = BoxAt(payload, at);
    if (!child) return std::nullopt;
    at = child->End();
    if (child->type != FourCc("trak")) continue;
    if (track >= tables->tracks.size()) return std::nullopt;
    const TrackTables& parsed = tables->tracks[track++];
    const bool video = parsed.kind == TrackKind::kH264 || parsed.kind == TrackKind::kH265;
    const bool metadata = parsed.kind == TrackKind::kMetadata;
    // Only the first track of each kind that reads is kept, and other kinds are passed over. A
    // track that fails, or audio without usable sound, leaves the slot open for a later one.
    if ((video && clip.video) || (metadata && clip.metadata) ||
        (!video && !metadata && (parsed.kind != TrackKind::kAudio || clip.sound)))
      continue;
    auto read = ReadTrack(Whole(payload, *child), parsed);
    if (!read) continue;
    if (video) {
      clip.video = std::move(read);
    } else if (metadata) {
      clip.metadata = std::move(read);
    } else if (read->sound != SoundKind::kNone) {
      clip.sound = std::move(read);
    }
  }
  if (!clip.video) return std::nullopt;
  return clip;
}

std::optional<ReferenceClip> ReadReferenceFile(Source& file) {
  std::optional<std::uint32_t> brand;
  const std::uint64_t size = file.SizeBytes();
  constexpr int kMaxTopBoxes = 4096;
  std::uint64_t at = 0;
  // Headers are read as 16 bytes to cover a 64-bit size, so a last box shorter than that ends the
  // walk with nothing. At most 4096 boxes are walked.
  for (int boxes = 0; boxes < kMaxTopBoxes && size - at >= 16; ++boxes) {
    std::array<std::byte, 16> header{};
    const ReadOutcome read = file.ReadAt(at, header);
    if (!read.ok || read.bytes != header.size()) return std::nullopt;
    const std::uint32_t type = *BoxBe32(header, 4);
    std::uint64_t box = *BoxBe32(header, 0);
    // Size 1 means the real size is the 64-bit field after the type. Size 0 means the box runs to
    // the end of the file.
    if (box == 1) box = *BoxBe64(header, 8);
    if (box == 0) box = size - at;
    if (box < 8 || box > size - at) return std::nullopt;
    if (at == 0 && type == FourCc("ftyp")) brand = BoxBe32(header, 8);
    // The first movie box decides the result: one too large, or one that makes no reference, gives
    // nullopt without trying later boxes. The brand counts only from a file type box that opens
    // the file.
    if (type == FourCc("moov")) {
      if (box > kMaxMovieBytes) return std::nullopt;
      const auto moov = ReadMediumBytes(file, at, box);
      auto clip = moov ? ReadReferenceMovie(*moov) : std::nullopt;
      if (clip) clip->brand = brand;
      return clip;
    }
    at += box;
  }
  return std::nullopt;
}

// True when both are absent, or both are present with equal entries, timescales, durations and
// LPCM chunk sizes. Configs lie inside the compared entries, while brand and movie header are not
// compared.
bool SameSettings(const ReferenceClip& a, const ReferenceClip& b) {
  const auto same = [](const std::optional<ReferenceTrack>& x, const std::optional<ReferenceTrack>& y) {
    if (!x || !y) return !x && !y;
    return x->entry == y->entry && x->timescale == y->timescale && x->sample_delta == y->sample_delta &&
           x->chunk_bytes == y->chunk_bytes;
  };
  return same(a.video, b.video) && same(a.sound, b.sound) && same(a.metadata, b.metadata);
}

}  // namespace pellora
