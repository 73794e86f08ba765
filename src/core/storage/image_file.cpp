/*
 * Finds the files an image consists of and opens it as an E01, split raw or plain raw source,
 * wrapped in a MappedSource when a rescue map is found. ImageOpener keeps the parsed map in a
 * cache that its copies share through a shared_ptr, guarded by the cache's mutex. Each call stats
 * the map file and reads it again only when the path, size or modification time differ from the
 * cached ones. If a map is found but cannot be read, the source is dropped and the open fails.
 */
#include "storage/image_file.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "storage/ewf_source.hpp"
#include "storage/map_text.hpp"
#include "storage/mapped_source.hpp"
#include "storage/split_source.hpp"

namespace pellora {

namespace fs = std::filesystem;

// A file with the E01 signature that the library finds no segments for falls through to the
// split-image search.
std::vector<fs::path> ImageFiles(const fs::path& file) {
  if (IsEwfFile(file)) {
    std::vector<fs::path> segments = EwfSegmentFiles(file);
    if (!segments.empty()) return segments;
  }
  std::vector<fs::path> parts = SplitImageParts(file);
  // The named file goes first even when it is not among the split parts found, or when none are
  // found.
  if (parts.empty() || parts.front() != file) parts.insert(parts.begin(), file);
  return parts;
}

fs::path ImageMapPath(const fs::path& image, const fs::path& named_map) {
  if (!named_map.empty()) return named_map;
  fs::path beside = image.string() + ".map";
  std::error_code error;
  // An error while checking counts the same as no map beside the image.
  return fs::is_regular_file(beside, error) ? beside : fs::path();
}

// The map last read, and what its file looked like then.
struct ImageOpener::MapCache {
  std::mutex mutex;
  fs::path path;
  struct timespec modified {};
  // -1 never equals a size that stat reports, and map starts null, so the first call always reads
  // the map.
  off_t size = -1;
  std::shared_ptr<const RescueMap> map;
};

ImageOpener::ImageOpener(fs::path file, fs::path named_map)
    : file_(std::move(file)), named_map_(std::move(named_map)), map_cache_(std::make_shared<MapCache>()) {}

OpenedImage ImageOpener::operator()() const {
  OpenedImage opened;
  if (IsEwfFile(file_)) {
    std::unique_ptr<EwfSource> ewf = EwfSource::Open(file_, &opened.why);
    if (!ewf) {
      opened.error = EIO;
      return opened;
    }
    opened.damage = ewf->Damage();
    opened.source = std::move(ewf);
  } else {
    const std::vector<SplitPart> parts = FindSplitParts(file_);
    if (parts.size() > 1) {
      opened.source = SplitSource::Open(parts, &opened.error);
      opened.damage = SplitImageDamage(file_, parts);
    } else {
      opened.source = FileSource::Open(file_, &opened.error);
    }
    if (!opened.source) {
      opened.why = "The image \"" + file_.string() + "\" cannot be opened: " + std::strerror(opened.error);
      return opened;
    }
  }

  const fs::path map_path = ImageMapPath(file_, named_map_);
  if (map_path.empty()) return opened;
  const std::lock_guard lock(map_cache_->mutex);
  struct stat info {};
  // A failed stat leaves seen false, so the map is read again and ReadMapFile reports it missing
  // or unreadable.
  const bool seen = ::stat(map_path.c_str(), &info) == 0;
  MapCache& cache = *map_cache_;
  const bool same = seen && cache.map && cache.path == map_path && cache.size == info.st_size &&
                    cache.modified.tv_sec == info.st_mtim.tv_sec && cache.modified.tv_nsec == info.st_mtim.tv_nsec;
  if (!same) {
    MapFileRead read = ReadMapFile(map_path);
    if (!read.map) {
      // Without its map the image's zeros would pass for the card's bytes: it is not read.
      opened.source.reset();
      opened.error = EIO;
      opened.why = read.missing
                       ? "The map " + map_path.string() + " of the image \"" + file_.string() + "\" is missing."
                       : read.error + " Without it the image \"" + file_.string() +
                             "\" is not read: the map tells which of its sectors hold the card's data.";
      return opened;
    }
    cache.path = map_path;
    cache.size = info.st_size;
    cache.modified = info.st_mtim;
    cache.map = std::make_shared<const RescueMap>(std::move(*read.map));
  }
  // Every source opened since the map last changed shares this one parsed map.
  opened.source = std::make_unique<MappedSource>(std::move(opened.source), cache.map);
  return opened;
}

OpenedImage OpenImageFile(const fs::path& file, const fs::path& named_map) { return ImageOpener(file, named_map)(); }

}  // namespace pellora
