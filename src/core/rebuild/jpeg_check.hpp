// Whether a JPEG's bytes make a picture: its entropy-coded data decoded to coefficients, scan by
// scan, with a note of where the data stops making sense. Wrong bytes often decode without a
// complaint for a while, so "clean" asks for more than no error: every scan runs to the MCU count
// its frame asks for with its restart markers in order, and the file reaches EOI.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "model/verdict.hpp"

namespace pellora {

enum class JpegOutcome : std::uint8_t {
  kClean,       // decoded through to EOI with the MCU count and restart order its frame asks for
  kBroken,      // the data stops making sense: clean up to clean_bytes only
  kUnreadable,  // not checked: no picture to decode, a coding this decoder lacks, or more work than a photo needs
};

// What the decoder saw where a JPEG breaks.
enum class JpegFault : std::uint8_t {
  kNone,
  kBadCode,       // a Huffman or arithmetic code no table has
  kMarkerInData,  // a marker where the data of a scan should go on (the data ended early)
  kRestartOrder,  // a restart marker out of order or missing
  kExtraneous,    // bytes left over where the frame's MCU count says the scan ends
  kEndedEarly,    // the bytes ran out before EOI
  kBadStructure,  // markers or tables that make no sense
  kUnsupported,   // a coding or a size this decoder does not take
  kTooMuchWork,   // more scans or more coefficient memory than a photo needs
};

struct JpegCheck {
  JpegOutcome outcome = JpegOutcome::kUnreadable;
  JpegFault fault = JpegFault::kNone;
  // kClean: the length through EOI. kBroken: the bytes before the first MCU row that does not
  // decode cleanly (the headers and every clean row: where a cut photo ends).
  std::uint64_t clean_bytes = 0;
  std::uint64_t data_start = 0;     // where the first scan's data begins: the headers end here
  std::uint64_t fault_at = 0;       // where the decoder noticed the fault
  std::uint32_t fault_scan = 0;     // 1-based scan of the fault (0: in the headers)
  std::uint32_t first_bad_row = 0;  // the MCU row of that scan where it breaks; rows before it are clean
  std::uint32_t rows = 0;           // the MCU rows (iMCU rows) the frame asks for
  std::uint32_t mcus_per_row = 0;
  std::uint32_t restart_interval = 0;  // MCUs between restart markers; 0 without
  std::uint32_t scans = 0;             // scans begun
  bool progressive = false;
  std::string message;  // the decoder's own words for the fault

  // The share of the picture's rows that decode cleanly, in [0, 1].
  double CleanShare() const;
};

struct JpegCheckLimits {
  std::uint64_t max_bytes = UINT64_MAX;  // nothing at or past this offset is read
  std::uint64_t max_coefficient_bytes = std::uint64_t{512} << 20;
  std::uint32_t max_scans = 1000;  // progressive files have about ten
};

// The file's bytes from an offset on: any non-empty run of them, or none past the file's end. A
// returned view stays valid until the next call.
using JpegReader = std::function<std::span<const std::byte>(std::uint64_t offset)>;

// Decodes the JPEG that begins at offset 0. Reads forwards only, at most limits.max_bytes.
JpegCheck CheckJpeg(const JpegReader& read, const JpegCheckLimits& limits = {});
JpegCheck CheckJpeg(std::span<const std::byte> bytes, const JpegCheckLimits& limits = {});

// The verdict on a file of file_bytes whose first bytes the check read: whole when the picture
// decodes cleanly and ends where the file does; damaged from where it breaks to the file's end. A
// file cut where its picture breaks (file_bytes no more than clean_bytes) speaks of the picture it
// was: its clean rows' bytes and, at their rate, the rows it lacks, so its share is the share of
// rows kept.
Verdict JpegVerdict(const JpegCheck& check, std::uint64_t file_bytes);

// A file whose name says it is a JPEG (".jpg", ".jpeg", ".jpe", ".jfif", any case).
bool NamedAsJpeg(std::string_view file_name);

// "breaks after 300 of 750 MCU rows (Corrupt JPEG data: ...)": what a person reads beside the word.
std::string JpegFaultText(const JpegCheck& check);

}  // namespace pellora
