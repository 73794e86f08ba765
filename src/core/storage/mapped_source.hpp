// An image read together with the rescue map that says which of its bytes were rescued.
#pragma once

#include <memory>

#include "storage/rescue_map.hpp"
#include "storage/source.hpp"

namespace pellora {

// The image of a failing card holds zeros where its map says the card could not be read (or was
// not read yet): those bytes are not the card's, and a read that meets them fails like the card's
// own read did, so searches pass them and saves name the files they touch as damaged. Bytes past
// the end of the map are what the image holds.
class MappedSource final : public Source {
 public:
  MappedSource(std::unique_ptr<Source> image, std::shared_ptr<const RescueMap> map)
      : image_(std::move(image)), map_(std::move(map)) {}

  ReadOutcome ReadAt(std::uint64_t offset, std::span<std::byte> out) override;
  std::uint64_t SizeBytes() const override { return image_->SizeBytes(); }
  // The image's descriptor only when the map holds nothing but rescued bytes: a copy by the
  // kernel would not know the map.
  int PlainFileDescriptor() const override;

 private:
  std::unique_ptr<Source> image_;
  std::shared_ptr<const RescueMap> map_;
};

}  // namespace pellora
