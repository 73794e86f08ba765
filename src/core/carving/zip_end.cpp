// The end of a ZIP and of the formats built on it (DOCX, XLSX, PPTX, ODT, EPUB, ...): the end of
// its central directory record and comment. The local entries are walked by their sizes to the
// central directory where they give them; otherwise the record is searched for and each
// candidate checked against the directory it describes.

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
std::uint64_t WalkLocalEntries(FileBytes& bytes) {
  std::uint64_t at = 0;
  for (int entries = 0; entries < kMaxZipEntries; ++entries) {
    if (bytes.Le32(at) != kLocalEntry) return at;
    const auto flags = bytes.Le16(at + 6);
    const auto compressed = bytes.Le32(at + 18);
    const auto name_length = bytes.Le16(at + 26);
    const auto extra_length = bytes.Le16(at + 28);
    if (!flags || !compressed || !name_length || !extra_length) return at;
    if ((*flags & kDataDescriptorFollows) != 0) return at;
    const std::uint64_t data = at + 30 + *name_length + *extra_length;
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

// The end of the file when the end record at `at` describes a central directory of this file.
std::optional<std::uint64_t> CheckEndRecord(FileBytes& bytes, std::uint64_t at) {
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
  return end;
}

}  // namespace

bool LooksLikeZip(std::span<const std::byte> head) { return StartsWith(head, "PK\x03\x04"); }

FileEnd FindZipEnd(FileBytes& bytes) {
  if (bytes.Le32(0) != kLocalEntry) return std::nullopt;
  std::uint64_t from = WalkLocalEntries(bytes);
  for (int candidates = 0; candidates < kMaxCandidates; ++candidates) {
    const auto record = bytes.Find(kEndRecord, from, bytes.Limit());
    if (!record) return std::nullopt;
    if (const auto end = CheckEndRecord(bytes, *record)) return end;
    from = *record + 1;
  }
  return std::nullopt;
}

}  // namespace pellora
