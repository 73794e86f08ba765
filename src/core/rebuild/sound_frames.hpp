// libavcodec where a rebuild needs a decoder's word: the lengths of AAC frames laid end to end
// without headers, and whether a picture decodes with the parameter sets of another clip.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "rebuild/nal_units.hpp"

namespace pellora {

// Splits raw AAC (as an MP4 keeps it: no ADTS headers, one frame a sample) into its frames by
// decoding them with the stream's AudioSpecificConfig.
class AacFrameSplitter {
 public:
  explicit AacFrameSplitter(std::span<const std::byte> audio_specific_config);
  ~AacFrameSplitter();
  AacFrameSplitter(const AacFrameSplitter&) = delete;
  AacFrameSplitter& operator=(const AacFrameSplitter&) = delete;

  // False when no decoder takes the configuration.
  bool Usable() const { return context_ != nullptr; }
  // The lengths of the frames that decode one after the other from the first byte, at most
  // max_frames of them; empty when the first does not decode.
  std::vector<std::uint32_t> Frames(std::span<const std::byte> bytes, std::size_t max_frames);

 private:
  // Whether the first frame of these bytes decodes.
  bool FirstDecodes(std::span<const std::byte> bytes);

  struct Context;
  std::unique_ptr<Context> context_;
};

// Whether this sample (length-prefixed NAL units) decodes to a picture without a single error, with
// the decoder configured by an avcC or hvcC payload: a clip of another camera's settings (another
// size, other parameter sets) fails here even where its structure walks.
bool PictureDecodes(NalCodec codec, std::span<const std::byte> config, std::span<const std::byte> sample);

}  // namespace pellora
