// An image file a person brings, opened as a disk: raw, split raw, or Expert Witness (E01), read
// together with the rescue map that lies beside it.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "storage/source.hpp"

namespace pellora {

struct OpenedImage {
  std::unique_ptr<Source> source;
  int error = 0;       // errno of a failed open
  std::string why;     // a failed open, for a person
  std::string damage;  // opened, but parts of it are missing or damaged: said when it is attached
};

// Every file an image consists of, the named one first: all segments of an E01 image, all parts
// of a split image (those that are there), else the file itself.
std::vector<std::filesystem::path> ImageFiles(const std::filesystem::path& file);

// The rescue map read with an image: the one named, else "<image>.map" when it lies beside the
// image (what imaging writes), else none (empty).
std::filesystem::path ImageMapPath(const std::filesystem::path& image, const std::filesystem::path& named_map = {});

// Opens one image as often as it is asked (every search and save opens its drive), reading its
// map again only when the map file changed. An E01 image by its signature (all its segments), the
// first part of a split raw image by its name (all its parts), anything else as a raw image.
// Read-only in every case; a map beside it makes the bytes it does not call rescued unreadable.
class ImageOpener {
 public:
  explicit ImageOpener(std::filesystem::path file, std::filesystem::path named_map = {});
  OpenedImage operator()() const;

 private:
  struct MapCache;
  std::filesystem::path file_;
  std::filesystem::path named_map_;
  std::shared_ptr<MapCache> map_cache_;
};

OpenedImage OpenImageFile(const std::filesystem::path& file, const std::filesystem::path& named_map = {});

}  // namespace pellora
