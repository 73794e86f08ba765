// What a person looks for on a card, by kind: photos, videos, documents; how Scan Card counts and
// groups what it found.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "carving/file_type.hpp"

namespace pellora {

enum class ScanKind : std::uint8_t { kPhoto, kVideo, kDocument, kOther };

// "photo", "video", "document", "other": the word of --json and the filters.
std::string_view ScanKindWord(ScanKind kind);

// Type names ("JPG", "MP4", ...) by kind, from the definition sets the carving reads: a type of the
// photo set is a photo, one of the video set a video, one of the signature set a document.
class ScanKinds {
 public:
  void AddPhotos(const DefinitionSet& set) { Add(set, photos_); }
  void AddVideos(const DefinitionSet& set) { Add(set, videos_); }
  void AddDocuments(const DefinitionSet& set) { Add(set, documents_); }
  // The kind of a type name or of a file name's extension, ignoring case; photos win over videos,
  // videos over documents (a set may name a type another set names too).
  ScanKind OfType(std::string_view type_name) const;
  ScanKind OfFileName(std::string_view name) const;

 private:
  static void Add(const DefinitionSet& set, std::set<std::string>& into);
  std::set<std::string> photos_;
  std::set<std::string> videos_;
  std::set<std::string> documents_;
};

// Running totals of what a scan found, by kind, and their bytes.
struct ScanCounts {
  std::uint64_t photos = 0;
  std::uint64_t videos = 0;
  std::uint64_t documents = 0;
  std::uint64_t others = 0;
  std::uint64_t bytes = 0;

  void Add(ScanKind kind, std::uint64_t size);
  std::uint64_t Files() const { return photos + videos + documents + others; }
  bool operator==(const ScanCounts&) const = default;
};

// "1,204 photos, 37 videos, 5 documents, 5.2 GB found": the line the progress shows.
std::string ScanCountsText(const ScanCounts& counts);

}  // namespace pellora
