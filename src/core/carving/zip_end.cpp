// The end of a ZIP and of the formats built on it (DOCX, XLSX, PPTX, ODT, EPUB, APK, ...): the end
// of its central directory record and comment. The local entries are walked by their sizes to the
// central directory where they give them; otherwise the record is searched for and each
// candidate checked against the directory it describes. The names of the entries the walk meets
// tell which of those formats the ZIP is.

#include <algorithm>
#include <array>

#include "carving/end_finder.hpp"

namespace pellora {

namespace {

constexpr std::uint32_t kLocalEntry = 0x04034B50;
constexpr std::uint32_t kCentralEntry = 0x02014B50;
constexpr std::string_view kEndRecord = "PK\x05\x06";
constexpr std::string_view kZip64Locator = "PK\x06\x07";
constexpr std::string_view kZip64EndRecord = "PK\x06\x06";
constexpr std::uint16_t kDataDescriptorFollows = 0x0008;
constexpr std::uint32_t kInZip64 = 0xFFFFFFFF;
constexpr std::uint16_t kZip64Extra = 0x0001;
constexpr int kMaxZipEntries = 1 << 22;
constexpr int kMaxCandidates = 1 << 16;
constexpr std::uint16_t kStored = 0;

// The formats whose first entry is a stored "mimetype" naming them.
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kMimeTypes = {{
    {"application/vnd.oasis.opendocument.text", "ODT"},
    {"application/vnd.oasis.opendocument.spreadsheet", "ODS"},
    {"application/vnd.oasis.opendocument.presentation", "ODP"},
    {"application/epub+zip", "EPUB"},
}};
// An Office Open XML package keeps its parts in the folder of its application.
constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kOfficeFolders = {{
    {"word/", "DOCX"},
    {"xl/", "XLSX"},
    {"ppt/", "PPTX"},
}};

// What the names of a ZIP's entries tell of the format built on it.
class ZipKind {
 public:
  // An entry's name; the first entry's stored data as well (a "mimetype" entry names the format).
  void Entry(FileBytes& bytes, std::uint64_t name_at, std::uint16_t name_length, std::uint64_t data_at,
             std::optional<std::uint64_t> stored_size) {
    const std::span<const std::byte> name = bytes.Span(name_at, name_length);
    if (name.size() != name_length) return;
    const std::string_view text(reinterpret_cast<const char*>(name.data()), name.size());
    if (first_ && text == "mimetype" && stored_size && *stored_size <= 64) {
      const std::span<const std::byte> data = bytes.Span(data_at, static_cast<std::size_t>(*stored_size));
      const std::string_view value(reinterpret_cast<const char*>(data.data()), data.size());
      for (const auto& [mime, type] : kMimeTypes)
        if (data.size() == *stored_size && value == mime) mime_type_ = type;
    }
    first_ = false;
    content_types_ = content_types_ || text == "[Content_Types].xml";
    manifest_ = manifest_ || text == "AndroidManifest.xml";
    dex_ = dex_ || (text.starts_with("classes") && text.ends_with(".dex"));
    for (const auto& [folder, type] : kOfficeFolders)
      if (office_type_.empty() && text.starts_with(folder)) office_type_ = type;
  }

  std::string_view Type() const {
    if (!mime_type_.empty()) return mime_type_;
    if (content_types_ && !office_type_.empty()) return office_type_;
    if (manifest_ && dex_) return "APK";
    return {};
  }

 private:
  bool first_ = true;
  std::string_view mime_type_;
  std::string_view office_type_;
  bool content_types_ = false;
  bool manifest_ = false;
  bool dex_ = false;
};

// The compressed size of a local entry whose header gives it as "in the ZIP64 extra field".
std::optional<std::uint64_t> Zip64CompressedSize(FileBytes& bytes, std::uint64_t extra, std::uint16_t length) {
  for (std::uint64_t at = extra; at + 4 <= extra + length;) {
    const auto id = bytes.Le16(at);
    const auto size = bytes.Le16(at + 2);
    if (!id || !size) return std::nullopt;
    if (*id == kZip64Extra && *size >= 16) return bytes.Le64(at + 4 + 8);  // after the original size
    at += 4 + *size;
  }
  return std::nullopt;
}

// Where the local entries end: the central directory's first byte, or where the walk can go no
// further by sizes (an entry whose sizes follow its data).
std::uint64_t WalkLocalEntries(FileBytes& bytes, ZipKind& kind) {
  std::uint64_t at = 0;
  for (int entries = 0; entries < kMaxZipEntries; ++entries) {
    if (bytes.Le32(at) != kLocalEntry) return at;
    const auto flags = bytes.Le16(at + 6);
    const auto method = bytes.Le16(at + 8);
    const auto compressed = bytes.Le32(at + 18);
    const auto name_length = bytes.Le16(at + 26);
    const auto extra_length = bytes.Le16(at + 28);
    if (!flags || !method || !compressed || !name_length || !extra_length) return at;
    const std::uint64_t data = at + 30 + *name_length + *extra_length;
    const bool sizes_follow = (*flags & kDataDescriptorFollows) != 0;
    kind.Entry(bytes, at + 30, *name_length, data,
               *method == kStored && !sizes_follow ? std::optional<std::uint64_t>(*compressed) : std::nullopt);
    if (sizes_follow) return at;
    std::uint64_t size = *compressed;
    if (size == kInZip64) {
      const auto size64 = Zip64CompressedSize(bytes, at + 30 + *name_length, *extra_length);
      if (!size64) return at;
      size = *size64;
    }
    if (!bytes.Contains(data, size)) return at;
    at = data + size;
  }
  return at;
}

// The names of the central directory's entries, for those the local walk did not reach.
void ReadDirectoryNames(FileBytes& bytes, std::uint64_t at, std::uint64_t end, ZipKind& kind) {
  for (int entries = 0; entries < kMaxZipEntries && at < end; ++entries) {
    if (bytes.Le32(at) != kCentralEntry) return;
    const auto name_length = bytes.Le16(at + 28);
    const auto extra_length = bytes.Le16(at + 30);
    const auto comment_length = bytes.Le16(at + 32);
    if (!name_length || !extra_length || !comment_length) return;
    kind.Entry(bytes, at + 46, *name_length, 0, std::nullopt);
    at += 46ull + *name_length + *extra_length + *comment_length;
  }
}

// The end of the file when the end record at `at` describes a central directory of this file;
// the directory's names go to kind.
std::optional<std::uint64_t> CheckEndRecord(FileBytes& bytes, std::uint64_t at, ZipKind& kind) {
  const auto disk = bytes.Le16(at + 4);
  const auto directory_disk = bytes.Le16(at + 6);
  const auto size32 = bytes.Le32(at + 12);
  const auto offset32 = bytes.Le32(at + 16);
  const auto comment = bytes.Le16(at + 20);
  if (!disk || !directory_disk || !size32 || !offset32 || !comment) return std::nullopt;
  std::uint64_t size = *size32;
  std::uint64_t offset = *offset32;
  std::uint64_t directory_end = at;
  if (*offset32 == kInZip64 || *size32 == kInZip64) {
    // The real values are in the ZIP64 end record, which its locator just before this one finds.
    if (at < 20 || !bytes.Equals(at - 20, kZip64Locator)) return std::nullopt;
    const auto record = bytes.Le64(at - 20 + 8);
    if (!record || !bytes.Equals(*record, kZip64EndRecord)) return std::nullopt;
    const auto size64 = bytes.Le64(*record + 40);
    const auto offset64 = bytes.Le64(*record + 48);
    if (!size64 || !offset64) return std::nullopt;
    size = *size64;
    offset = *offset64;
    directory_end = *record;
  } else if (*disk != 0 || *directory_disk != 0) {
    return std::nullopt;  // one part of a split archive
  }
  if (offset > directory_end || directory_end - offset != size) return std::nullopt;
  if (size > 0 && bytes.Le32(offset) != kCentralEntry) return std::nullopt;
  const std::uint64_t end = at + 22 + *comment;
  if (!bytes.Contains(0, end)) return std::nullopt;
  ReadDirectoryNames(bytes, offset, directory_end, kind);
  return end;
}

}  // namespace

bool LooksLikeZip(std::span<const std::byte> head) { return StartsWith(head, "PK\x03\x04"); }

FormatEnd FindZipEndAndType(FileBytes& bytes) {
  if (bytes.Le32(0) != kLocalEntry) return {};
  ZipKind kind;
  std::uint64_t from = WalkLocalEntries(bytes, kind);
  for (int candidates = 0; candidates < kMaxCandidates; ++candidates) {
    const auto record = bytes.Find(kEndRecord, from, bytes.Limit());
    if (!record) break;
    if (const auto end = CheckEndRecord(bytes, *record, kind)) return {end, kind.Type()};
    from = *record + 1;
  }
  return {std::nullopt, kind.Type()};
}

FileEnd FindZipEnd(FileBytes& bytes) { return FindZipEndAndType(bytes).end; }

}  // namespace pellora
