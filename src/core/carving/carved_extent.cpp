#include "carving/carved_extent.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "carving/end_finder.hpp"
#include "carving/length_caps.hpp"

namespace pellora {

namespace {

// A JPEG's extent: its decode says how far its picture is clean. A clean one ends at its EOI, or
// where its structure proves the previews and video stored after the picture end; a broken one is
// cut after its last clean MCU row.
std::optional<CarvedExtent> JpegExtent(FileBytes& bytes, CarvedExtent extent) {
  const std::optional<ProvenEnd> proven = ProveFileEnd(bytes);
  JpegCheckLimits limits;
  limits.max_bytes = proven ? proven->length : extent.limit;
  const JpegCheck check = CheckJpeg([&bytes](std::uint64_t offset) { return bytes.Upto(offset); }, limits);
  switch (check.outcome) {
    case JpegOutcome::kUnreadable:
      return std::nullopt;
    case JpegOutcome::kClean: {
      const std::uint64_t length = proven ? std::max(proven->length, check.clean_bytes) : check.clean_bytes;
      extent.length = length;
      extent.inside = length;
      extent.verdict = JpegVerdict(check, check.clean_bytes);
      extent.verdict.file_bytes = length;
      break;
    }
    case JpegOutcome::kBroken:
      extent.length = check.clean_bytes;
      // Past its headers, a broken photo's rows may already be another file's bytes the decoder
      // did not notice at once: a signature there starts that file.
      extent.inside = std::min(check.data_start, check.clean_bytes);
      extent.verdict = JpegVerdict(check, check.clean_bytes);
      break;
  }
  extent.jpeg = check;
  return extent;
}

}  // namespace

CarvedExtent DecideExtent(FileBytes& bytes, std::string_view type_name, bool cut_at_format_end) {
  CarvedExtent extent;
  extent.limit = bytes.Limit();
  if (!cut_at_format_end) return extent;
  extent.limit = std::min(extent.limit, PlausibleLength(type_name));

  const std::span<const std::byte> first = bytes.Upto(0, 512);
  std::array<std::byte, 512> head{};
  if (!first.empty()) std::memcpy(head.data(), first.data(), first.size());
  if (LooksLikeJpeg(std::span<const std::byte>(head.data(), first.size()))) {
    if (auto jpeg = JpegExtent(bytes, extent)) return *jpeg;
  }
  const ProvenFormat proven = ProveFormat(bytes);
  extent.type = proven.type;
  if (proven.end) {
    extent.length = proven.end->length;
    extent.inside = proven.end->length;
    extent.verdict.file_bytes = proven.end->length;
    if (proven.end->proof == EndProof::kEveryByte) extent.verdict.kind = VerdictKind::kWhole;
  }
  return extent;
}

Verdict VerdictAsWritten(const CarvedExtent& extent, std::uint64_t written) {
  if (!extent.length) return Verdict{.kind = VerdictKind::kUnchecked, .file_bytes = written, .bad = {}, .detail = {}};
  if (written >= *extent.length) return extent.verdict;
  // Ended short of where it was to end.
  if (extent.jpeg && extent.jpeg->outcome == JpegOutcome::kBroken) return JpegVerdict(*extent.jpeg, written);
  Verdict verdict;
  verdict.kind = VerdictKind::kDamaged;
  verdict.file_bytes = *extent.length;
  verdict.bad.push_back({written, *extent.length});
  verdict.detail = "ends after " + std::to_string(written) + " of its " + std::to_string(*extent.length) + " bytes";
  return verdict;
}

}  // namespace pellora
