// Hostile reference clips for the movie box written after walked media data: sample entries cut
// short, headers of either version, tracks without tables, sizes that overrun. A reference that
// reads gives a movie box whose own tables parse again and list every walked picture.

#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "rebuild/movie_writer.hpp"
#include "rebuild/reference_clip.hpp"
#include "rebuild/sample_tables.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // The first two bytes shape the walked media (how many pictures, how the sound lies between);
  // the rest is the reference's movie box.
  const std::span<const std::byte> moov(reinterpret_cast<const std::byte*>(data) + 2, size - 2);
  const auto reference = pellora::ReadReferenceMovie(moov);
  if (!reference) return 0;
  pellora::WalkedMedia media;
  const std::uint64_t start = 4096;
  std::uint64_t at = start + 40;
  const std::size_t pictures = 1 + data[0] % 64;
  for (std::size_t i = 0; i < pictures; ++i) {
    const auto picture_size = static_cast<std::uint32_t>(16 + (i * 37) % 500);
    media.pictures.push_back({at, picture_size, i % 15 == 0, i % 4 == 0});
    at += picture_size;
    if (i % 4 == 3 && (data[1] & 1) != 0) {
      pellora::WalkedSound sound;
      sound.offset = at;
      sound.frames = 1 + data[1] % 7;
      for (std::uint64_t f = 0; f < sound.frames; ++f) sound.sizes.push_back(static_cast<std::uint32_t>(10 + f));
      sound.bytes = reference->sound && reference->sound->sound == pellora::SoundKind::kPcm
                        ? sound.frames * reference->sound->pcm_frame_bytes
                        : 10 * sound.frames + sound.frames * (sound.frames - 1) / 2;
      at += sound.bytes;
      media.sound.push_back(std::move(sound));
    }
  }
  media.end = at;
  const auto movie = pellora::WriteMovie(*reference, media, start);
  if (!movie) return 0;
  const auto tables = pellora::ParseMovie(*movie);
  if (!tables || tables->tracks.empty() || tables->tracks[0].sample_count != pictures) std::abort();
  return 0;
}
