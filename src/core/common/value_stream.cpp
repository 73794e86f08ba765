/*
 * Writes and reads the typed values of a recovery log. LogValueWriter lays little-endian integers,
 * tagged UTF-16LE texts and bare UTF-16LE lines into a fixed buffer, and Flush sends the buffer to
 * the OutputFile whenever the next value does not fit. What is still buffered reaches the file
 * only through a final Flush by the caller. LogValueReader walks a byte span with a cursor, taking
 * exactly the bytes the writer laid down for each value, and throws LogFormatError as soon as the
 * span runs short or a tag is wrong.
 */
#include "common/value_stream.hpp"

#include <algorithm>
#include <cstring>

#include "common/ascii_units.hpp"
#include "common/byte_reader.hpp"
#include "common/text.hpp"

namespace pellora {

namespace {

constexpr std::uint8_t kTextTag = 0xFF;
constexpr std::uint16_t kTextMarker = 0xFFFE;
constexpr std::uint8_t kLongLength = 0xFF;
constexpr std::uint16_t kVeryLongLength = 0xFFFF;

}  // namespace

// Low byte first: 0x1234 written in 2 bytes becomes 34 12.
void LogValueWriter::Integer(std::uint64_t value, int bytes) {
  char* at = Room(static_cast<std::size_t>(bytes));
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  used_ += static_cast<std::size_t>(bytes);
}

void LogValueWriter::TextHeader(std::uint64_t length) {
  Integer(kTextTag, 1);
  U16(kTextMarker);
  // Lengths below 0xFF take one byte. Up to 0xFFFD they are 0xFF and then a U16, so 300 gives FF
  // 2C 01. Anything longer is 0xFF, FF FF and then a U32, so 70000 gives FF FF FF 70 11 01 00.
  if (length < kLongLength) {
    Integer(length, 1);
  } else {
    Integer(kLongLength, 1);
    if (length < 0xFFFE) {
      U16(static_cast<std::uint16_t>(length));
    } else {
      U16(kVeryLongLength);
      U32(static_cast<std::uint32_t>(length));
    }
  }
}

void LogValueWriter::Text(std::string_view utf8) {
  // Most texts of a log are numbers and plain names: short ASCII is widened straight into the
  // buffer behind a one-byte length, and only what is not goes the long way.
  if (utf8.size() < kLongLength) {
    // The text is under 255 bytes, so the room asked for is at most 4 + 508 bytes, far below the
    // buffer. The header is written only after WidenAscii succeeds, and used_ moves only then. A
    // non-ASCII text leaves its partial widening beyond used_, where later values overwrite it.
    char* at = Room(kEmptyTextBytes + 2 * utf8.size());
    if (WidenAscii(utf8, at + kEmptyTextBytes)) {
      at[0] = static_cast<char>(kTextTag);
      at[1] = static_cast<char>(kTextMarker & 0xFF);
      at[2] = static_cast<char>(kTextMarker >> 8);
      at[3] = static_cast<char>(utf8.size());
      used_ += kEmptyTextBytes + 2 * utf8.size();
      return;
    }
  }
  LongText(utf8);
}

void LogValueWriter::LongText(std::string_view utf8) {
  unsigned char high = 0;
  // OR-ing every byte keeps its top bit set if any byte is 0x80 or above, so high < 0x80 means the
  // whole text is ASCII.
  for (char c : utf8) high |= static_cast<unsigned char>(c);
  const bool ascii = high < 0x80;
  const std::string converted = ascii ? std::string() : Utf8ToUtf16Le(utf8);
  // The length counts UTF-16 code units, which are the bytes of the conversion halved.
  TextHeader(ascii ? utf8.size() : converted.size() / 2);
  if (ascii)
    WidenedAscii(utf8);
  else
    Bytes(converted);
}

void LogValueWriter::WidenedAscii(std::string_view ascii) {
  while (!ascii.empty()) {
    // Every character takes two bytes, so the buffer is flushed once it has fewer than two bytes
    // left, and each part fills at most half the free room.
    if (kBufferBytes - used_ < 2) Flush();
    const std::size_t part = std::min(ascii.size(), (kBufferBytes - used_) / 2);
    (void)WidenAscii(ascii.substr(0, part), buffer_.data() + used_);  // known to be ASCII
    used_ += 2 * part;
    ascii.remove_prefix(part);
  }
}

void LogValueWriter::Line(std::string_view utf8) { Bytes(Utf8ToUtf16Le(utf8)); }

void LogValueWriter::Bytes(std::string_view bytes) {
  while (!bytes.empty()) {
    if (used_ == kBufferBytes) Flush();
    const std::size_t part = std::min(kBufferBytes - used_, bytes.size());
    std::memcpy(buffer_.data() + used_, bytes.data(), part);
    used_ += part;
    bytes.remove_prefix(part);
  }
}

void LogValueWriter::Flush() {
  if (used_ == 0) return;
  // used_ is cleared only after a successful write. On failure the buffer still holds its bytes
  // when LogWriteError is thrown.
  if (!file_.Write(AsBytes(buffer_.data(), used_))) throw LogWriteError(std::strerror(file_.Error()));
  used_ = 0;
}

std::span<const std::byte> LogValueReader::Take(std::size_t count) {
  if (count > Remaining()) throw LogFormatError("The log ends before a value it should hold.\n\n");
  const std::span<const std::byte> part = bytes_.subspan(at_, count);
  at_ += count;
  return part;
}

std::uint64_t LogValueReader::Integer(int bytes) {
  const std::span<const std::byte> part = Take(static_cast<std::size_t>(bytes));
  std::uint64_t value = 0;
  for (int i = 0; i < bytes; ++i)
    value |= static_cast<std::uint64_t>(std::to_integer<std::uint8_t>(part[static_cast<std::size_t>(i)])) << (8 * i);
  return value;
}

void LogValueReader::TextInto(std::string& out) {
  // Reads the same layout TextHeader writes: one byte, then a U16 when that byte is 0xFF, then a
  // U32 when the U16 is 0xFFFF.
  if (Integer(1) != kTextTag || U16() != kTextMarker) throw LogFormatError("A text of the log has no text tag.\n\n");
  std::uint64_t length = Integer(1);
  if (length == kLongLength) {
    length = U16();
    if (length == kVeryLongLength) length = U32();
  }
  // Comparing against half the remaining bytes keeps length * 2 from overflowing, and it refuses a
  // corrupt length before out is resized to it.
  if (length > Remaining() / 2) throw LogFormatError("A text of the log is longer than the rest of the file.\n\n");
  const std::span<const std::byte> units = Take(static_cast<std::size_t>(length) * 2);
  out.resize(static_cast<std::size_t>(length));
  if (!NarrowAscii(units.data(), out.size(), out.data()))
    out = Utf16LeToUtf8(std::string_view(reinterpret_cast<const char*>(units.data()), units.size()));
}

std::string LogValueReader::Line() {
  const std::size_t start = at_;
  std::size_t end = start;
  while (true) {
    // The scan moves by whole code units, and a unit needs two bytes. Running out before a '\n'
    // unit throws instead of reading past the span.
    if (Remaining() - (end - start) < 2) throw LogFormatError("The log ends inside its folder tree.\n\n");
    if (bytes_[end] == std::byte{'\n'} && bytes_[end + 1] == std::byte{0}) break;
    end += 2;
  }
  std::size_t text_end = end;
  // A "\r" unit just before the line feed is dropped, but the cursor still moves past the line
  // feed.
  if (text_end - start >= 2 && bytes_[text_end - 2] == std::byte{'\r'} && bytes_[text_end - 1] == std::byte{0})
    text_end -= 2;
  at_ = end + 2;
  return Utf16LeToUtf8(std::string_view(reinterpret_cast<const char*>(bytes_.data() + start), text_end - start));
}

std::uint64_t LogValueReader::Count(std::uint64_t count, std::size_t item_bytes, const char* what) const {
  // Division avoids overflow of count * item_bytes. With 10 bytes left and 4-byte items, any count
  // above 2 throws. An item size of 0 skips the check.
  if (item_bytes != 0 && count > Remaining() / item_bytes)
    throw LogFormatError(std::string("The log counts more ") + what + " than it could hold.\n\n");
  return count;
}

}  // namespace pellora
