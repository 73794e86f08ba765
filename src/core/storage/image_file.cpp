#include "storage/image_file.hpp"

#include <cstring>

#include "storage/ewf_source.hpp"
#include "storage/split_source.hpp"

namespace pellora {

OpenedImage OpenImageFile(const std::filesystem::path& file) {
  OpenedImage opened;
  if (IsEwfFile(file)) {
    opened.source = EwfSource::Open(file, &opened.why);
    if (!opened.source) opened.error = EIO;
    return opened;
  }
  const auto parts = SplitImageParts(file);
  if (parts.size() > 1) {
    opened.source = SplitSource::Open(parts, &opened.error);
  } else {
    opened.source = FileSource::Open(file, &opened.error);
  }
  if (!opened.source)
    opened.why = "The image \"" + file.string() + "\" cannot be opened: " + std::strerror(opened.error);
  return opened;
}

}  // namespace pellora
