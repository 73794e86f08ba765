// How far a carved file runs and what can be said of its content, decided when it starts: where its
// structure or its decode says it ends, and the verdict that goes with that end. Works on any bytes
// (a run of the medium, a saved file).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "carving/file_bytes.hpp"
#include "model/verdict.hpp"
#include "rebuild/jpeg_check.hpp"

namespace pellora {

struct CarvedExtent {
  // The file's length when its bytes say where it ends (its format, or where its decode breaks);
  // otherwise it runs by the sector rule up to `limit`.
  std::optional<std::uint64_t> length;
  // Signatures before this offset belong to the file and start none of their own.
  std::uint64_t inside = 0;
  // The most the file may take by the sector rule.
  std::uint64_t limit = 0;
  // The verdict on the file as `length` long (unchecked for the sector rule).
  Verdict verdict;
  // The decode of a JPEG, when one was made.
  std::optional<JpegCheck> jpeg;
  // The type the file's structure proves when it says more than its signature (a DNG among TIFFs,
  // a DOCX among ZIPs); empty otherwise.
  std::string_view type;
};

// The extent of the file whose first byte is bytes' first, of a type (JPG, DOC, ...). bytes' limit
// is the most it may take (its definition's maximum, the rest of the range). With cut_at_format_end
// off, a file runs by the sector rule alone and nothing is checked.
CarvedExtent DecideExtent(FileBytes& bytes, std::string_view type_name, bool cut_at_format_end);

// The verdict on a file of the extent that was written with `written` bytes: as decided when all
// of it was written; a file that ends short of its proven length (a stop, a full destination, the
// next signature inside a damaged photo) is damaged from where it ends.
Verdict VerdictAsWritten(const CarvedExtent& extent, std::uint64_t written);

}  // namespace pellora
