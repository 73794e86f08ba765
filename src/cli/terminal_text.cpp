/*
 * Escapes the control bytes of text before it reaches the terminal, and reports how wide the
 * terminal on stderr is. TerminalText walks the bytes once: a C1 control sent as its two UTF-8
 * bytes becomes two octal escapes, printable bytes pass unchanged, newline, tab and carriage
 * return become backslash letters, and every other control byte becomes a three-digit octal
 * escape. TerminalColumns asks stderr's terminal for its size and falls back to 80.
 */
#include "terminal_text.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

namespace pellora::cli {

std::size_t TerminalColumns() {
  winsize size{};
  // Stderr is asked because the progress line is drawn there; a stderr that is not a terminal, or
  // a reported width of 0, gives 80.
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

namespace {

// Writes a backslash and three octal digits, high bits first: 0x1B gives \033 and 0x9B gives \233.
void AppendOctal(std::string& out, unsigned char byte) {
  out.push_back('\\');
  out.push_back(static_cast<char>('0' + (byte >> 6)));
  out.push_back(static_cast<char>('0' + ((byte >> 3) & 7)));
  out.push_back(static_cast<char>('0' + (byte & 7)));
}

}  // namespace

std::string TerminalText(std::string_view text, bool keep_newlines) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // U+0080..U+009F arrive as C2 80..C2 9F; terminals take some of them (CSI) as commands.
    if (byte == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) {
        AppendOctal(out, byte);
        AppendOctal(out, next);
        ++i;
        continue;
      }
    }
    // Every byte from 0x20 up except 0x7F is copied, UTF-8 lead and continuation bytes included,
    // so multibyte names survive; only the C2 80..C2 9F pairs handled above are escaped among
    // them.
    if (byte >= 0x20 && byte != 0x7F) {
      out.push_back(static_cast<char>(byte));
      continue;
    }
    switch (byte) {
      case '\n':
        out += keep_newlines ? "\n" : "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        AppendOctal(out, byte);
        break;
    }
  }
  return out;
}

}  // namespace pellora::cli
