#include "rebuild/jpeg_check.hpp"

// libjpeg's headers need the size types declared first.
#include <algorithm>
#include <cctype>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <limits>
#include <optional>

#include <jpeglib.h>
// After jpeglib.h: the message codes.
#include <jerror.h>

namespace pellora {

namespace {

// Everything the callbacks share with CheckJpeg. libjpeg is C and leaves a failing decode by
// longjmp, so the state lives in one place that outlives the jump and holds nothing a jump would
// need to destroy on the way.
struct Decode {
  jpeg_decompress_struct cinfo{};
  jpeg_error_mgr errors{};
  jpeg_source_mgr source{};
  jpeg_progress_mgr progress{};
  std::jmp_buf leave{};

  const JpegReader* read = nullptr;
  std::span<const std::byte> view;  // what the reader gave last, not yet handed to the decoder
  JpegCheckLimits limits;
  std::uint64_t next_offset = 0;  // file offset right after the bytes handed to the decoder
  bool ended = false;             // the bytes ran out; the decoder was given an EOI of ours
  bool in_scans = false;          // the headers up to the first scan were read
  std::size_t blank_carried = 0;  // blank bytes that ended the bytes handed over last
  bool blank = false;             // the data ran into blank space: it ends there

  // The start of the MCU row being decoded: its scan, row and file offset.
  int row_scan = 0;
  JDIMENSION row = 0;
  std::uint64_t row_start = 0;

  JpegCheck result;
};

constexpr JOCTET kFakeEoi[2] = {0xFF, JPEG_EOI};

// Below the 512 bytes libjpeg-turbo's fast Huffman path needs at hand.
constexpr std::size_t kPieceBytes = 256;

// Entropy-coded data never holds this many zero bytes, or 0xFF bytes, in a row; a card's empty
// space, where a photo's lost fragment leaves off, is made of them. Zeros even decode without a
// complaint, so the data is taken to end where such a run begins.
constexpr std::size_t kBlankRun = 4096;

bool IsBlank(std::byte b) { return b == std::byte{0x00} || b == std::byte{0xFF}; }

// Where in bytes a run of kBlankRun equal blank bytes begins, counting `carried` bytes equal to
// bytes[0] that ended the bytes before; nullopt when there is none. Then `carried` becomes the run
// that ends bytes.
std::optional<std::int64_t> BlankRunStart(std::span<const std::byte> bytes, std::size_t& carried) {
  if (bytes.empty()) return std::nullopt;
  std::size_t leading = 0;
  while (leading < bytes.size() && bytes[leading] == bytes[0] && IsBlank(bytes[0])) ++leading;
  if (carried > 0 && leading > 0 && carried + leading >= kBlankRun) return -static_cast<std::int64_t>(carried);
  // Any run of kBlankRun bytes holds one of these samples; look around each blank one.
  for (std::size_t sample = 0; sample < bytes.size(); sample += kBlankRun / 2) {
    if (!IsBlank(bytes[sample])) continue;
    std::size_t begin = sample;
    while (begin > 0 && bytes[begin - 1] == bytes[sample]) --begin;
    std::size_t end = sample + 1;
    while (end < bytes.size() && bytes[end] == bytes[sample] && end - begin < kBlankRun) ++end;
    if (end - begin >= kBlankRun) return static_cast<std::int64_t>(begin);
  }
  std::size_t trailing = 0;
  while (trailing < bytes.size() && bytes[bytes.size() - 1 - trailing] == bytes.back() && IsBlank(bytes.back()))
    ++trailing;
  carried = trailing == bytes.size() ? carried + trailing : trailing;
  return std::nullopt;
}

Decode& StateOf(j_common_ptr cinfo) { return *static_cast<Decode*>(cinfo->client_data); }

// The file offset of the next byte the decoder takes.
std::uint64_t Position(const Decode& d) {
  if (d.ended) return d.next_offset;
  return d.next_offset - d.source.bytes_in_buffer;
}

void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

// Ends the data handed over where a blank run begins, once the headers are read: header segments
// (an ICC profile, say) may well hold zeros. False when a run was found.
bool TrimAtBlank(Decode& d) {
  const std::span<const std::byte> held(reinterpret_cast<const std::byte*>(d.source.next_input_byte),
                                        d.source.bytes_in_buffer);
  const auto blank = BlankRunStart(held, d.blank_carried);
  if (!blank) return !d.blank;
  d.blank = true;
  d.view = {};
  if (*blank <= 0) {
    d.next_offset -= d.source.bytes_in_buffer;
    d.source.bytes_in_buffer = 0;
    return false;
  }
  const std::size_t dropped = held.size() - static_cast<std::size_t>(*blank);
  d.source.bytes_in_buffer -= dropped;
  d.next_offset -= dropped;
  return true;
}

// The same for what the reader gave and the decoder has not had yet.
void TrimViewAtBlank(Decode& d) {
  const auto blank = BlankRunStart(d.view, d.blank_carried);
  if (!blank) return;
  d.blank = true;
  d.view = d.view.first(static_cast<std::size_t>(std::max<std::int64_t>(0, *blank)));
}

boolean FillInput(j_decompress_ptr cinfo) {
  Decode& d = StateOf(reinterpret_cast<j_common_ptr>(cinfo));
  if (d.view.empty() && !d.ended && !d.blank && d.next_offset < d.limits.max_bytes) {
    // Nothing may leave a C callback by exception: a reader that throws has no more bytes.
    try {
      d.view = (*d.read)(d.next_offset);
    } catch (...) {
      d.view = {};
    }
    const std::uint64_t room = d.limits.max_bytes - d.next_offset;
    if (d.view.size() > room) d.view = d.view.first(static_cast<std::size_t>(room));
    if (d.in_scans) TrimViewAtBlank(d);
  }
  // Handed over in small pieces: libjpeg's fast Huffman decoder, which it takes only with more
  // bytes at hand, passes over codes no table has without a warning.
  const std::span<const std::byte> bytes = d.view.first(std::min(d.view.size(), kPieceBytes));
  d.view = d.view.subspan(bytes.size());
  if (bytes.empty()) {
    // As libjpeg's own sources do: the missing rest reads as an end of image, after a warning.
    d.ended = true;
    d.source.next_input_byte = kFakeEoi;
    d.source.bytes_in_buffer = sizeof(kFakeEoi);
    WARNMS(cinfo, JWRN_JPEG_EOF);
    return TRUE;
  }
  d.source.next_input_byte = reinterpret_cast<const JOCTET*>(bytes.data());
  d.source.bytes_in_buffer = bytes.size();
  d.next_offset += bytes.size();
  return TRUE;
}

void SkipInput(j_decompress_ptr cinfo, long count) {
  if (count <= 0) return;
  Decode& d = StateOf(reinterpret_cast<j_common_ptr>(cinfo));
  const auto wanted = static_cast<std::uint64_t>(count);
  if (wanted <= d.source.bytes_in_buffer) {
    d.source.next_input_byte += wanted;
    d.source.bytes_in_buffer -= static_cast<std::size_t>(wanted);
    return;
  }
  // Skipped segments (an Exif block with its thumbnail, say) are not read at all.
  std::uint64_t beyond = wanted - d.source.bytes_in_buffer;
  d.source.bytes_in_buffer = 0;
  const auto from_view = static_cast<std::size_t>(std::min<std::uint64_t>(beyond, d.view.size()));
  d.view = d.view.subspan(from_view);
  d.next_offset += from_view;
  beyond -= from_view;
  if (!d.view.empty()) return;
  if (!d.ended)
    d.next_offset = beyond > d.limits.max_bytes - d.next_offset ? d.limits.max_bytes : d.next_offset + beyond;
}

JpegFault WarningFault(int code) {
  switch (code) {
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
      return JpegFault::kBadCode;
    case JWRN_HIT_MARKER:
      return JpegFault::kMarkerInData;
    case JWRN_MUST_RESYNC:
      return JpegFault::kRestartOrder;
    case JWRN_EXTRANEOUS_DATA:
      return JpegFault::kExtraneous;
    case JWRN_JPEG_EOF:
      return JpegFault::kEndedEarly;
    default:
      // Unknown Adobe or JFIF versions, an odd progression or ICC block: the picture is not hurt.
      return JpegFault::kNone;
  }
}

JpegFault ErrorFault(int code) {
  switch (code) {
    case JERR_NOT_COMPILED:
    case JERR_SOF_UNSUPPORTED:
    case JERR_ARITH_NOTIMPL:
    case JERR_NO_ARITH_TABLE:
    case JERR_BAD_PRECISION:
    case JERR_IMAGE_TOO_BIG:
    case JERR_WIDTH_OVERFLOW:
    case JERR_CONVERSION_NOTIMPL:
      return JpegFault::kUnsupported;
    case JERR_NO_BACKING_STORE:
    case JERR_OUT_OF_MEMORY:
    case JERR_TFILE_CREATE:
      return JpegFault::kTooMuchWork;
    default:
      return JpegFault::kBadStructure;
  }
}

// Records the fault and leaves the decode; never returns.
[[noreturn]] void Leave(Decode& d, JpegFault fault) {
  d.result.fault = fault;
  d.result.fault_at = Position(d);
  d.result.fault_scan = d.in_scans ? static_cast<std::uint32_t>(d.cinfo.input_scan_number) : 0;
  char text[JMSG_LENGTH_MAX] = {};
  if (d.errors.msg_code != 0) (*d.errors.format_message)(reinterpret_cast<j_common_ptr>(&d.cinfo), text);
  d.result.message = text;
  if (fault == JpegFault::kEndedEarly && d.blank) d.result.message += ": the data runs into blank space";
  std::longjmp(d.leave, 1);
}

void OnMessage(j_common_ptr cinfo, int level) {
  if (level != -1) return;  // trace messages
  Decode& d = StateOf(cinfo);
  const JpegFault fault = WarningFault(cinfo->err->msg_code);
  if (fault == JpegFault::kNone) return;
  // Stray bytes between header segments hurt no picture; inside or between scans they mean the
  // data is not what the frame asks for.
  if (fault == JpegFault::kExtraneous && !d.in_scans) return;
  Leave(d, fault);
}

void OnError(j_common_ptr cinfo) { Leave(StateOf(cinfo), ErrorFault(cinfo->err->msg_code)); }

// Called before each step of the decode: a step decodes one MCU row of a scan, or reads the
// markers up to the next scan. Notes where the step starts, which is where the rows before it end.
void OnProgress(j_common_ptr cinfo) {
  Decode& d = StateOf(cinfo);
  d.row_scan = d.cinfo.input_scan_number;
  d.row = d.cinfo.input_iMCU_row;
  d.row_start = Position(d);
  d.result.scans = static_cast<std::uint32_t>(d.cinfo.input_scan_number);
  if (d.result.scans > d.limits.max_scans) {
    d.errors.msg_code = 0;
    Leave(d, JpegFault::kTooMuchWork);
  }
}

// The bytes libjpeg's whole-image coefficient arrays take for this frame.
std::uint64_t CoefficientBytes(const jpeg_decompress_struct& cinfo) {
  std::uint64_t total = 0;
  const auto max_h = static_cast<std::uint64_t>(std::max(1, cinfo.max_h_samp_factor));
  const auto max_v = static_cast<std::uint64_t>(std::max(1, cinfo.max_v_samp_factor));
  const std::uint64_t mcu_columns = (cinfo.image_width + 8 * max_h - 1) / (8 * max_h);
  const std::uint64_t mcu_rows = (cinfo.image_height + 8 * max_v - 1) / (8 * max_v);
  for (int c = 0; c < cinfo.num_components; ++c) {
    const jpeg_component_info& component = cinfo.comp_info[c];
    const std::uint64_t blocks = mcu_columns * static_cast<std::uint64_t>(component.h_samp_factor) * mcu_rows *
                                 static_cast<std::uint64_t>(component.v_samp_factor);
    total += blocks * sizeof(JBLOCK);
  }
  return total;
}

void Describe(const jpeg_decompress_struct& cinfo, JpegCheck& result) {
  result.rows = cinfo.total_iMCU_rows;
  result.progressive = cinfo.progressive_mode != 0;
  result.restart_interval = cinfo.restart_interval;
  const auto max_h = static_cast<std::uint64_t>(std::max(1, cinfo.max_h_samp_factor));
  result.mcus_per_row = static_cast<std::uint32_t>((cinfo.image_width + 8 * max_h - 1) / (8 * max_h));
}

// The decode itself, apart from the function that owns the state, so that the jump lands in a
// frame with nothing to clean up.
bool Run(Decode& d) {
  if (setjmp(d.leave) != 0) return false;
  jpeg_read_header(&d.cinfo, TRUE);
  Describe(d.cinfo, d.result);
  if (CoefficientBytes(d.cinfo) > d.limits.max_coefficient_bytes) {
    d.errors.msg_code = 0;
    Leave(d, JpegFault::kTooMuchWork);
  }
  d.in_scans = true;
  if (TrimAtBlank(d)) TrimViewAtBlank(d);
  d.row_scan = 1;
  d.row = 0;
  d.row_start = Position(d);
  d.result.data_start = d.row_start;
  d.cinfo.progress = &d.progress;
  jpeg_read_coefficients(&d.cinfo);
  // Only EOI ends jpeg_read_coefficients; one of ours means the bytes ran out, which its warning
  // has already reported.
  d.result.clean_bytes = Position(d);
  return true;
}

}  // namespace

double JpegCheck::CleanShare() const {
  if (outcome == JpegOutcome::kClean) return 1.0;
  if (outcome != JpegOutcome::kBroken || rows == 0) return 0.0;
  return static_cast<double>(std::min(first_bad_row, rows)) / static_cast<double>(rows);
}

JpegCheck CheckJpeg(const JpegReader& read, const JpegCheckLimits& limits) {
  Decode d;
  d.read = &read;
  d.limits = limits;
  d.cinfo.err = jpeg_std_error(&d.errors);
  d.errors.error_exit = OnError;
  d.errors.emit_message = OnMessage;
  d.cinfo.client_data = &d;
  d.progress.progress_monitor = OnProgress;
  d.source.init_source = InitSource;
  d.source.fill_input_buffer = FillInput;
  d.source.skip_input_data = SkipInput;
  d.source.resync_to_restart = jpeg_resync_to_restart;
  d.source.term_source = TermSource;

  // Creating the decoder can fail too (out of memory): that jump lands here.
  if (setjmp(d.leave) != 0) {
    d.result.outcome = JpegOutcome::kUnreadable;
    return d.result;
  }
  jpeg_create_decompress(&d.cinfo);
  d.cinfo.src = &d.source;
  d.cinfo.mem->max_memory_to_use =
      static_cast<long>(std::min<std::uint64_t>(limits.max_coefficient_bytes + (std::uint64_t{64} << 20),
                                                static_cast<std::uint64_t>(std::numeric_limits<long>::max())));

  if (Run(d)) {
    d.result.outcome = JpegOutcome::kClean;
  } else if (!d.in_scans || d.result.fault == JpegFault::kUnsupported || d.result.fault == JpegFault::kTooMuchWork) {
    // Nothing of the picture was decoded, or it cannot be: no word on its data.
    d.result.outcome = JpegOutcome::kUnreadable;
  } else {
    d.result.outcome = JpegOutcome::kBroken;
    // The step that failed began at row_start: every row before it decoded cleanly. A step that
    // reads the markers after a scan begins past its last row.
    d.result.fault_scan = static_cast<std::uint32_t>(d.row_scan);
    d.result.first_bad_row = std::min<std::uint32_t>(d.row, d.result.rows);
    d.result.clean_bytes = d.row_start;
  }
  jpeg_destroy_decompress(&d.cinfo);
  return d.result;
}

JpegCheck CheckJpeg(std::span<const std::byte> bytes, const JpegCheckLimits& limits) {
  const JpegReader read = [bytes](std::uint64_t offset) {
    return offset < bytes.size() ? bytes.subspan(static_cast<std::size_t>(offset)) : std::span<const std::byte>();
  };
  return CheckJpeg(read, limits);
}

Verdict JpegVerdict(const JpegCheck& check, std::uint64_t file_bytes) {
  Verdict verdict;
  verdict.file_bytes = file_bytes;
  switch (check.outcome) {
    case JpegOutcome::kUnreadable:
      return verdict;
    case JpegOutcome::kClean:
      // Bytes after the picture's EOI are not the picture's: they prove nothing either way.
      if (check.clean_bytes == file_bytes) verdict.kind = VerdictKind::kWhole;
      return verdict;
    case JpegOutcome::kBroken:
      break;
  }
  verdict.kind = VerdictKind::kDamaged;
  verdict.detail = JpegFaultText(check);
  if (file_bytes > check.clean_bytes) {
    verdict.bad.push_back({check.clean_bytes, file_bytes});
    return verdict;
  }
  // Cut where it breaks: the rows it lacks, at the rate of the rows it keeps.
  const std::uint64_t kept = file_bytes;
  std::uint64_t whole = kept + 1;
  if (check.first_bad_row > 0 && check.rows > check.first_bad_row &&
      kept <= std::numeric_limits<std::uint64_t>::max() / check.rows)
    whole = kept * check.rows / check.first_bad_row;
  if (check.first_bad_row == 0) {
    verdict.bad.push_back({0, kept});
    return verdict;
  }
  verdict.file_bytes = std::max(whole, kept + 1);
  verdict.bad.push_back({kept, verdict.file_bytes});
  return verdict;
}

bool NamedAsJpeg(std::string_view file_name) {
  const std::size_t dot = file_name.rfind('.');
  if (dot == std::string_view::npos) return false;
  std::string extension(file_name.substr(dot + 1));
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension == "jpg" || extension == "jpeg" || extension == "jpe" || extension == "jfif";
}

std::string JpegFaultText(const JpegCheck& check) {
  if (check.outcome != JpegOutcome::kBroken) return {};
  std::string text = "breaks after " + std::to_string(std::min(check.first_bad_row, check.rows)) + " of " +
                     std::to_string(check.rows) + " MCU rows";
  if (check.progressive && check.fault_scan > 0) text += " of scan " + std::to_string(check.fault_scan);
  if (!check.message.empty()) text += " (" + check.message + ")";
  return text;
}

}  // namespace pellora
