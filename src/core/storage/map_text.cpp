/*
 * Reads and writes the text of a ddrescue-style rescue map. MapTextReader takes text in pieces of
 * any size through Feed, joins pieces of a line in partial_, numbers every line and parses each.
 * The first line that is not blank or a comment is the status line; every later one is a block
 * that must start where the one before it ends. Finish parses a last line that has no newline and
 * returns the map or the first error. ReadMapFile feeds a file through the reader in 1 MiB reads
 * under a size limit, and WriteMapText formats a map for a sink in pieces of about 1 MiB.
 */
#include "storage/map_text.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

namespace pellora {

namespace {

// A line longer than this is no line of a map (comments included).
constexpr std::size_t kMaxLineBytes = 64 * 1024;

// Newline is not listed because Feed has already split the text at it.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// The first fields of a line, split at blanks; count tells how many there were (up to 4: a fourth
// says there are too many).
struct Fields {
  std::array<std::string_view, 4> field;
  std::size_t count = 0;
};

Fields Split(std::string_view line) {
  Fields fields;
  std::size_t at = 0;
  // Stops once four fields are found, since a fourth is enough to refuse the line, e.g. "0 512 +
  // x" gives count 4.
  while (at < line.size() && fields.count < fields.field.size()) {
    while (at < line.size() && IsSpace(line[at])) ++at;
    const std::size_t start = at;
    while (at < line.size() && !IsSpace(line[at])) ++at;
    if (at > start) fields.field[fields.count++] = line.substr(start, at - start);
  }
  return fields;
}

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // 99 is at least every base, so any other character fails the digit >= base test in ParseNumber.
  return 99;
}

// A number as C's strtoull with base 0 reads it, whole field, no sign, no overflow.
std::optional<std::uint64_t> ParseNumber(std::string_view field) {
  // A leading '+' is accepted, as strtoull accepts it; "-" fails as a digit; "+" alone leaves
  // nothing and is refused.
  if (field.starts_with('+')) field.remove_prefix(1);
  unsigned base = 10;
  // "0x" alone is not hexadecimal: it takes the octal branch and fails on 'x'; "0" alone stays
  // decimal and reads 0; "010" reads 8, and "08" is refused.
  if (field.size() > 2 && field[0] == '0' && (field[1] == 'x' || field[1] == 'X')) {
    base = 16;
    field.remove_prefix(2);
  } else if (field.size() > 1 && field[0] == '0') {
    base = 8;
    field.remove_prefix(1);
  }
  if (field.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : field) {
    const auto digit = static_cast<unsigned>(DigitValue(c));
    if (digit >= base) return std::nullopt;
    // Refuses a value that would pass UINT64_MAX, e.g. 1844674407370955161 followed by 6, while a
    // final 5 gives exactly 18446744073709551615.
    if (value > (UINT64_MAX - digit) / base) return std::nullopt;
    value = value * base + digit;
  }
  return value;
}

// "0x" and at least `width` upper-case hexadecimal digits, as ddrescue writes them.
void AppendHex(std::string& text, std::uint64_t value, int width) {
  char digits[16];
  int count = 0;
  // The do-while writes one digit for zero; e.g. 0x1F with width 8 becomes "0x0000001F". Sixteen
  // digits hold any 64-bit value.
  do {
    digits[count++] = "0123456789ABCDEF"[value & 0xF];
    value >>= 4;
  } while (value != 0);
  text += "0x";
  for (int pad = count; pad < width; ++pad) text += '0';
  while (count > 0) text += digits[--count];
}

}  // namespace

std::string MapTextError::Text() const { return line > 0 ? "line " + std::to_string(line) + ": " + reason : reason; }

bool MapTextReader::Fail(std::string reason) {
  error_ = MapTextError{number_, std::move(reason)};
  return false;
}

bool MapTextReader::Feed(std::string_view piece) {
  // After the first error, this and every later Feed returns false without looking at its text.
  while (!error_ && !piece.empty()) {
    const std::size_t newline = piece.find('\n');
    const std::string_view head = piece.substr(0, newline);
    // The limit is checked before appending, so partial_ never grows past it; the line is counted
    // here because Line is never called for it.
    if (partial_.size() + head.size() > kMaxLineBytes) {
      ++number_;
      return Fail("the line is too long to be a line of a map");
    }
    if (newline == std::string_view::npos) {
      partial_.append(head);
      return true;
    }
    piece.remove_prefix(newline + 1);
    // A line that lies whole in this piece is parsed in place, without being copied.
    if (partial_.empty()) {
      Line(head);
    } else {
      partial_.append(head);
      // partial_ is emptied before Line runs, ready for the next line.
      const std::string line = std::move(partial_);
      partial_.clear();
      Line(line);
    }
  }
  return !error_;
}

bool MapTextReader::Line(std::string_view line) {
  ++number_;
  const Fields fields = Split(line);
  // Blank and comment lines still advance number_, so error line numbers match the file.
  if (fields.count == 0 || fields.field[0].starts_with('#')) return true;
  const auto& f = fields.field;
  if (!have_status_) {
    // The status must be a single character.
    if (fields.count < 2 || fields.count > 3 || f[1].size() != 1)
      return Fail("the status line must read \"current_pos current_status [current_pass]\"");
    const auto pos = ParseNumber(f[0]);
    const auto status = MapPhaseOf(f[1][0]);
    if (!pos) return Fail("the current position is not a number");
    if (!status) return Fail("'" + std::string(f[1]) + "' is not a status of a run");
    if (fields.count == 3) {
      const auto given = ParseNumber(f[2]);
      // Passes from 1 to 1000000 are accepted; without a third field, pass_ keeps its default.
      if (!given || *given < 1 || *given > 1000000) return Fail("the pass is not a number of a pass");
      pass_ = static_cast<int>(*given);
    }
    current_pos_ = *pos;
    phase_ = *status;
    have_status_ = true;
    return true;
  }
  if (fields.count != 3 || f[2].size() != 1) return Fail("a block line must read \"pos size status\"");
  const auto pos = ParseNumber(f[0]);
  const auto size = ParseNumber(f[1]);
  const auto status = BlockStatusOf(f[2][0]);
  if (!pos || !size) return Fail("the position or the size is not a number");
  if (!status) return Fail("'" + std::string(f[2]) + "' is not a status of a block");
  if (*size > UINT64_MAX - *pos) return Fail("the block ends beyond what a position can hold");
  // Before the first block, any start position is accepted.
  if (have_block_ && *pos != map_.Extent()) return Fail("the block does not start where the one before it ends");
  // A zero-size block passes the checks but neither changes the map nor fixes where it starts.
  if (*size == 0) return true;
  // The first non-empty block sets where the map begins.
  if (!have_block_) map_ = RescueMap(*pos);  // before the first block nothing was tried
  map_.Append(*size, *status);
  have_block_ = true;
  return true;
}

std::variant<RescueMap, MapTextError> MapTextReader::Finish() {
  // Parses a last line that has no newline.
  if (!error_ && !partial_.empty()) {
    const std::string line = std::move(partial_);
    partial_.clear();
    Line(line);
  }
  if (error_) return *error_;
  if (!have_status_) return MapTextError{0, "the map has no status line"};
  map_.current_pos = current_pos_;
  map_.phase = phase_;
  map_.pass = pass_;
  return std::move(map_);
}

std::variant<RescueMap, MapTextError> ParseMapText(std::string_view text) {
  MapTextReader reader;
  reader.Feed(text);
  return reader.Finish();
}

bool WriteMapText(const RescueMap& map, const MapTextHeader& header,
                  const std::function<bool(std::string_view)>& sink) {
  // Header lines whose values are empty are left out.
  std::string text = "# Mapfile. Created by " + header.program + "\n";
  if (!header.command_line.empty()) text += "# Command line: " + header.command_line + "\n";
  if (!header.start_time.empty()) text += "# Start time:   " + header.start_time + "\n";
  if (!header.current_time.empty()) text += "# Current time: " + header.current_time + "\n";
  text += "# current_pos  current_status  current_pass\n";
  AppendHex(text, map.current_pos, 8);
  text += "     ";
  text += static_cast<char>(map.phase);
  text += "               " + std::to_string(map.pass) + "\n";
  text += "#      pos        size  status\n";
  constexpr std::size_t kPieceBytes = 1 << 20;
  bool going = true;
  map.ForEachBlock([&](const MapBlock& block) {
    if (!going) return;
    AppendHex(text, block.pos, 8);
    text += "  ";
    AppendHex(text, block.size, 8);
    text += "  ";
    text += static_cast<char>(block.status);
    text += '\n';
    // Text is flushed from 1 MiB on. After the sink refuses, the remaining blocks are still
    // visited but skipped, and the final call is never made.
    if (text.size() >= kPieceBytes) {
      going = sink(text);
      text.clear();
    }
  });
  // The last call may hand over an empty piece.
  return going && sink(text);
}

std::string FormatMapText(const RescueMap& map, const MapTextHeader& header) {
  std::string text;
  // The sink never refuses, so the result of WriteMapText can be ignored.
  WriteMapText(map, header, [&](std::string_view piece) {
    text.append(piece);
    return true;
  });
  return text;
}

MapFileRead ReadMapFile(const std::filesystem::path& path) {
  MapFileRead read;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // A missing file leaves error empty and sets missing; any other failure to open is reported in
    // error.
    if (errno == ENOENT) {
      read.missing = true;
    } else {
      read.error = "The map file " + path.string() + " cannot be read: " + std::strerror(errno);
    }
    return read;
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } const closer{fd};
  struct stat info {};
  // The type is checked on the descriptor already opened, so directories and devices are refused.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    read.error = "The map file " + path.string() + " is no file of a map.";
    return read;
  }
  // A file that is too large is refused before any of it is read.
  if (static_cast<std::uintmax_t>(info.st_size) > kMaxMapFileBytes) {
    read.error = "The map file " + path.string() + " is too large to be a map.";
    return read;
  }
  MapTextReader reader;
  std::vector<char> buffer(1 << 20);
  for (std::uintmax_t total = 0;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    // A read interrupted by a signal is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      read.error = "The map file " + path.string() + " cannot be read: " + std::strerror(errno);
      return read;
    }
    if (n == 0) break;
    total += static_cast<std::uintmax_t>(n);
    // A file that grows while it is read is held to the same limit.
    if (total > kMaxMapFileBytes) {
      read.error = "The map file " + path.string() + " is too large to be a map.";
      return read;
    }
    // A line that fails stops the reading; Finish then returns that error.
    if (!reader.Feed(std::string_view(buffer.data(), static_cast<std::size_t>(n)))) break;
  }
  auto parsed = reader.Finish();
  if (const auto* refused = std::get_if<MapTextError>(&parsed)) {
    read.error = "The map file " + path.string() + " is damaged (" + refused->Text() + ").";
    return read;
  }
  read.map = std::move(std::get<RescueMap>(parsed));
  return read;
}

}  // namespace pellora
