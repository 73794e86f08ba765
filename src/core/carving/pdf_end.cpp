// The end of a PDF: the end-of-file marker after which no further revision follows. A PDF updated
// in place, or linearized, has several markers, each followed by more objects or a cross-reference
// section; the file ends at the first marker that is followed by neither.

#include <cctype>

#include "carving/end_finder.hpp"

namespace pellora {

namespace {

constexpr std::string_view kEofMarker = "%%EOF";
constexpr int kMaxRevisions = 1 << 16;
// How far past a marker the next revision may begin: white space and a few comment lines.
constexpr std::size_t kMaxLookAhead = 1024;

bool IsWhiteSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

// True when the bytes at `at` go on with the file: "12 0 obj", "xref", "trailer" or "startxref",
// after white space and comment lines (some writers begin an update with a "%PDF-" comment). A
// "%PDF-" on a sector boundary is the next file: files start on sector boundaries, updates rarely.
bool RevisionFollows(FileBytes& bytes, std::uint64_t at) {
  if (at % 512 == 0 && bytes.Equals(at, "%PDF-")) return false;
  const std::span<const std::byte> view = bytes.Upto(at, kMaxLookAhead);
  const std::string_view text(reinterpret_cast<const char*>(view.data()), view.size());
  std::size_t i = 0;
  for (;;) {
    while (i < text.size() && IsWhiteSpace(static_cast<unsigned char>(text[i]))) ++i;
    if (i >= text.size() || text[i] != '%') break;
    i = text.find_first_of("\r\n", i);
    if (i == std::string_view::npos) return false;
  }
  const std::string_view rest = text.substr(i);
  if (rest.starts_with("xref") || rest.starts_with("trailer") || rest.starts_with("startxref")) return true;
  // An object: number, white space, generation, white space, "obj".
  std::size_t k = 0;
  for (int field = 0; field < 2; ++field) {
    const std::size_t digits = k;
    while (k < rest.size() && std::isdigit(static_cast<unsigned char>(rest[k])) != 0) ++k;
    if (k == digits || k - digits > 10) return false;
    const std::size_t spaces = k;
    while (k < rest.size() && IsWhiteSpace(static_cast<unsigned char>(rest[k]))) ++k;
    if (k == spaces) return false;
  }
  return rest.substr(k).starts_with("obj");
}

}  // namespace

bool LooksLikePdf(std::span<const std::byte> head) { return StartsWith(head, "%PDF-"); }

FileEnd FindPdfEnd(FileBytes& bytes) {
  if (!bytes.Equals(0, "%PDF-")) return std::nullopt;
  std::uint64_t from = 5;
  for (int revisions = 0; revisions < kMaxRevisions; ++revisions) {
    const auto marker = bytes.Find(kEofMarker, from, bytes.Limit());
    if (!marker) return std::nullopt;
    std::uint64_t end = *marker + kEofMarker.size();
    if (bytes.U8(end) == '\r') ++end;
    if (bytes.U8(end) == '\n') ++end;
    if (!RevisionFollows(bytes, end)) return end;
    from = end;
  }
  return std::nullopt;
}

}  // namespace pellora
