/*
 * Sorts type names into photo, video, document or other kinds, keeps running totals of found files
 * by kind, and turns those totals into the progress line. ScanKinds starts empty: until AddPhotos,
 * AddVideos or AddDocuments fills its sets, OfType returns other for everything except the fixed
 * text types, which are documents. ScanCounts::Add tallies one file at a time, and ScanCountsText
 * formats the totals.
 */
#include "app/scan_kinds.hpp"

#include <cstdio>

namespace pellora {

namespace {

// Only ASCII letters change and other bytes pass through unchanged, so "jpg", "Jpg" and "JPG" all
// find the same set entry.
std::string UpperType(std::string_view name) {
  std::string upper(name);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return upper;
}

// "1,204"
std::string GroupedNumber(std::uint64_t value) {
  std::string digits = std::to_string(value);
  // Commas go in from the right, so positions not yet visited stay valid. For 1234567, a comma
  // goes in at 4 ("1234,567"), then at 1 ("1,234,567"), and the loop stops when at reaches 1.
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

std::string Counted(std::uint64_t count, std::string_view one, std::string_view many) {
  // The singular is used only for exactly 1, so 0 gives "0 photos".
  return GroupedNumber(count) + " " + std::string(count == 1 ? one : many);
}

}  // namespace

std::string_view ScanKindWord(ScanKind kind) {
  switch (kind) {
    case ScanKind::kPhoto:
      return "photo";
    case ScanKind::kVideo:
      return "video";
    case ScanKind::kDocument:
      return "document";
    case ScanKind::kOther:
      break;
  }
  return "other";
}

void ScanKinds::Add(const DefinitionSet& set, std::set<std::string>& into) {
  // Records with an empty type name are skipped, and a type named twice keeps one entry.
  for (const FileType1& record : set.records)
    if (const std::string type = record.TypeName(); !type.empty()) into.insert(UpperType(type));
}

ScanKind ScanKinds::OfType(std::string_view type_name) const {
  // Text has no signature to carve by, but a file system gives it back by name.
  static const std::set<std::string, std::less<>> kText = {"TXT", "CSV", "MD", "LOG", "ODT", "DOCX", "XLSX", "PPTX"};
  const std::string type = UpperType(type_name);
  // The order of these checks sets the precedence when two sets name the same type.
  if (photos_.contains(type)) return ScanKind::kPhoto;
  if (videos_.contains(type)) return ScanKind::kVideo;
  if (documents_.contains(type) || kText.contains(type)) return ScanKind::kDocument;
  return ScanKind::kOther;
}

ScanKind ScanKinds::OfFileName(std::string_view name) const {
  const std::size_t dot = name.rfind('.');
  // A name with no dot ("README") or ending in one ("photo.") is other. The last dot wins, so
  // "a.tar.gz" is looked up as "GZ".
  if (dot == std::string_view::npos || dot + 1 == name.size()) return ScanKind::kOther;
  return OfType(name.substr(dot + 1));
}

void ScanCounts::Add(ScanKind kind, std::uint64_t size) {
  switch (kind) {
    case ScanKind::kPhoto:
      ++photos;
      break;
    case ScanKind::kVideo:
      ++videos;
      break;
    case ScanKind::kDocument:
      ++documents;
      break;
    case ScanKind::kOther:
      ++others;
      break;
  }
  // Bytes add up for every kind, other included.
  bytes += size;
}

std::string ScanCountsText(const ScanCounts& counts) {
  std::string text = Counted(counts.photos, "photo", "photos") + ", " + Counted(counts.videos, "video", "videos") +
                     ", " + Counted(counts.documents, "document", "documents");
  // Photos, videos and documents always appear, even at zero, but other files appear only when
  // there are some.
  if (counts.others > 0) text += ", " + Counted(counts.others, "other file", "other files");
  char size[32];
  // The units are decimal. 5,200,000,000 bytes gives "5.2 GB". 999,999,999 bytes stays below 1 GB
  // and prints as "1000.0 MB".
  const double gb = static_cast<double>(counts.bytes) / 1e9;
  if (gb >= 1.0)
    std::snprintf(size, sizeof size, "%.1f GB", gb);
  else
    std::snprintf(size, sizeof size, "%.1f MB", static_cast<double>(counts.bytes) / 1e6);
  return text + ", " + size + " found";
}

}  // namespace pellora
