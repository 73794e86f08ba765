// An image file a person brings, opened as a disk: raw, split raw, or Expert Witness (E01).
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "storage/source.hpp"

namespace pellora {

struct OpenedImage {
  std::unique_ptr<Source> source;
  int error = 0;    // errno of a failed open
  std::string why;  // a failed open, for a person
};

// An E01 image by its signature (all its segments), the first part of a split raw image by its
// name (all its parts), anything else as a raw image. Read-only in every case.
OpenedImage OpenImageFile(const std::filesystem::path& file);

}  // namespace pellora
