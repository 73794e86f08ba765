// What a check of a recovered file's content proved about it. A verdict is never guessed: "whole"
// means a structure walk or a decode accounted for every byte.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pellora {

enum class VerdictKind : std::uint8_t {
  kUnchecked,  // nothing could check it (no check for its type, or the check was not run)
  kWhole,      // every byte checked and belongs
  kDamaged,    // the check breaks inside the file: good up to a point, or good in parts only
};

// A span of the file's own bytes, [begin, end).
struct ByteRange {
  std::uint64_t begin = 0;
  std::uint64_t end = 0;
  bool operator==(const ByteRange&) const = default;
};

struct Verdict {
  VerdictKind kind = VerdictKind::kUnchecked;
  std::uint64_t file_bytes = 0;  // the length the verdict speaks of
  // kDamaged: the bytes of the file that did not check (where a photo breaks to its end; the
  // samples of a video that could not be placed).
  std::vector<ByteRange> bad;
  // What a person reads beside the word, e.g. "183 of 240 samples checked"; may be empty.
  std::string detail;

  bool operator==(const Verdict&) const = default;
};

// "whole", "damaged" or "unchecked": the word a window, a summary or a document shows.
constexpr std::string_view VerdictWord(VerdictKind kind) {
  switch (kind) {
    case VerdictKind::kWhole:
      return "whole";
    case VerdictKind::kDamaged:
      return "damaged";
    case VerdictKind::kUnchecked:
      break;
  }
  return "unchecked";
}

// The share of the file that checked, in [0, 1]; 1 for a whole file, 0 when nothing is known.
inline double CheckedShare(const Verdict& verdict) {
  if (verdict.kind == VerdictKind::kWhole) return 1.0;
  if (verdict.kind != VerdictKind::kDamaged || verdict.file_bytes == 0) return 0.0;
  std::uint64_t bad = 0;
  for (const ByteRange& range : verdict.bad) bad += range.end > range.begin ? range.end - range.begin : 0;
  if (bad >= verdict.file_bytes) return 0.0;
  return static_cast<double>(verdict.file_bytes - bad) / static_cast<double>(verdict.file_bytes);
}

}  // namespace pellora
