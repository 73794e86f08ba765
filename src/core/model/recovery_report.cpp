/*
 * Builds a DFXML recovery report as one string and writes it in a single step. Escaped makes any
 * name or value fit XML character data, and Element wraps one escaped value in a tag on its own
 * indented line. DfxmlText emits the creator, the source, one fileobject per reported file with
 * its byte runs and digests, and a closing rusage with the outcome and the file count.
 * AddReportedRun merges runs that continue each other, and ReportTimeNow gives the times in the
 * report's format. WriteDfxml passes the finished text to ReplaceFileAtomically and turns its
 * error number into a message.
 */
#include "model/recovery_report.hpp"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <span>
#include <system_error>

#include "common/file_writes.hpp"
#include "common/product.hpp"

namespace pellora {

namespace {

// Text as XML character data or an attribute value. Bytes that XML 1.0 cannot carry (control
// characters of a damaged name) become U+FFFD, so that the document stays well-formed.
std::string Escaped(std::string_view text) {
  std::string out;
  // Escaping only ever lengthens the text, so the input size is a lower bound.
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // As unsigned char, bytes from 0x80 compare as 128 to 255 rather than as negative values.
    const auto c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        // Tab, newline and carriage return are the only control characters below 0x20 that XML 1.0
        // allows; any other, e.g. 0x01, is replaced.
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
          out += "\xEF\xBF\xBD";
        } else if (c >= 0x80) {
          // Whole UTF-8 sequences are kept; a stray byte is replaced.
          const std::size_t length = c >= 0xF0 && c < 0xF8 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
          // A lead byte 0xC0–0xDF gives length 2, 0xE0–0xEF 3 and 0xF0–0xF7 4; a continuation byte
          // 0x80–0xBF gives 0 and is replaced, as is a sequence cut off by the end of the text.
          bool valid = length > 0 && i + length <= text.size();
          // Each following byte must have the bit pattern 10xxxxxx. Example: C3 A9 is kept whole,
          // while C3 41 fails at the second byte.
          for (std::size_t k = 1; valid && k < length; ++k)
            valid = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
          if (valid) {
            out.append(text.substr(i, length));
            // Moves to the sequence's last byte; the loop's increment then steps past it.
            i += length - 1;
          } else {
            // Only the lead byte is replaced; the bytes after it are examined again on their own,
            // so in C3 41 the "A" is kept.
            out += "\xEF\xBF\xBD";
          }
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  return out;
}

void Element(std::string& out, std::string_view indent, std::string_view name, std::string_view value) {
  // Only the value is escaped; indent and name go in as given, so callers pass fixed tag names.
  out.append(indent)
      .append("<")
      .append(name)
      .append(">")
      .append(Escaped(value))
      .append("</")
      .append(name)
      .append(">\n");
}

}  // namespace

void AddReportedRun(std::vector<ReportedRun>& runs, const ReportedRun& run) {
  // Empty runs add nothing and never break a merge.
  if (run.length == 0) return;
  if (!runs.empty()) {
    ReportedRun& last = runs.back();
    // Only the last run is compared, so runs join only when added in file order. Example: {0,
    // 4096, 512} then {512, 4608, 512} becomes {0, 4096, 1024}, while {512, 8192, 512} starts a
    // new run.
    if (last.file_offset + last.length == run.file_offset && last.medium_offset + last.length == run.medium_offset) {
      last.length += run.length;
      return;
    }
  }
  runs.push_back(run);
}

std::string ReportTimeNow() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  // gmtime_r converts to UTC, which the trailing "Z" of the format states.
  gmtime_r(&now, &utc);
  char text[32] = {};
  // "YYYY-MM-DDTHH:MM:SSZ" is 20 characters plus the terminator, well within the 32-byte buffer.
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

std::string DfxmlText(const RecoveryReport& report) {
  std::string out;
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<dfxml xmlns=\"http://www.forensicswiki.org/wiki/Category:Digital_Forensics_XML\"\n";
  out += "       xmlns:dc=\"http://purl.org/dc/elements/1.1/\"\n";
  out += "       xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" version=\"1.0\">\n";
  out += "  <metadata>\n    <dc:type>Recovery Report</dc:type>\n  </metadata>\n";
  out += "  <creator version=\"1.0\">\n";
  Element(out, "    ", "program", kProductName);
  Element(out, "    ", "version", report.version);
  out += "    <execution_environment>\n";
  Element(out, "      ", "command_line", report.command_line);
  Element(out, "      ", "start_time", report.start_time);
  Element(out, "      ", "end_time", report.end_time);
  out += "    </execution_environment>\n";
  out += "  </creator>\n";
  out += "  <source>\n";
  Element(out, "    ", "image_filename", report.source_path);
  // Model and serial are left out when unknown, e.g. when an image file was read.
  if (!report.source_model.empty()) Element(out, "    ", "device_model", report.source_model);
  if (!report.source_serial.empty()) Element(out, "    ", "device_sn", report.source_serial);
  Element(out, "    ", "image_size", std::to_string(report.source_bytes));
  out += "  </source>\n";
  for (const ReportedFile& file : report.files) {
    out += "  <fileobject>\n";
    Element(out, "    ", "filename", file.written.string());
    if (!file.original_path.empty()) Element(out, "    ", "original_filename", file.original_path);
    Element(out, "    ", "filesize", std::to_string(file.size));
    // The element is written only for an incomplete file; its absence means complete.
    if (!file.complete) Element(out, "    ", "incomplete", "1");
    if (file.unreadable > 0) Element(out, "    ", "unreadable_bytes", std::to_string(file.unreadable));
    if (file.verdict) Element(out, "    ", "verdict", VerdictWord(*file.verdict));
    out += "    <byte_runs>\n";
    for (const ReportedRun& run : file.runs)
      out += "      <byte_run file_offset=\"" + std::to_string(run.file_offset) + "\" img_offset=\"" +
             std::to_string(run.medium_offset) + "\" len=\"" + std::to_string(run.length) + "\"/>\n";
    out += "    </byte_runs>\n";
    // A file not hashed as it was written has no digest rather than one taken from elsewhere.
    if (!file.md5.empty()) out += "    <hashdigest type=\"md5\">" + Escaped(file.md5) + "</hashdigest>\n";
    if (!file.sha256.empty()) out += "    <hashdigest type=\"sha256\">" + Escaped(file.sha256) + "</hashdigest>\n";
    out += "  </fileobject>\n";
  }
  out += "  <rusage>\n";
  Element(out, "    ", "outcome", report.outcome);
  // Counts the fileobject elements written above, one per reported file.
  Element(out, "    ", "files", std::to_string(report.files.size()));
  out += "  </rusage>\n";
  out += "</dfxml>\n";
  return out;
}

bool WriteDfxml(const RecoveryReport& report, const std::filesystem::path& path, std::string* why) {
  // An error number of 0 means the whole document was written; any other is read as a generic
  // (errno) code.
  const int error = ReplaceFileAtomically(path, DfxmlText(report));
  if (error == 0) return true;
  // The caller may pass a null pointer to skip the message.
  if (why != nullptr)
    *why = "The report \"" + path.string() +
           "\" could not be written: " + std::error_code(error, std::generic_category()).message() + ".";
  return false;
}

}  // namespace pellora
