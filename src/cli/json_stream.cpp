// A JSON document written piece by piece, laid out as nlohmann's dump(2) lays it out.

#include "json_stream.hpp"

#include <algorithm>
#include <charconv>

namespace pellora::cli {

namespace {

// Written out once this much has gathered: few writes, little memory.
constexpr std::size_t kFlushBytes = 64 * 1024;
constexpr std::size_t kIndentStep = 2;

// Bytes that every JSON writer copies as they are: printable ASCII but the quote and the backslash.
bool Plain(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](unsigned char c) { return c >= 0x20 && c < 0x7F && c != '"' && c != '\\'; });
}

}  // namespace

void JsonStream::BeginObject() { Begin(false, '{'); }
void JsonStream::EndObject() { End('}'); }
void JsonStream::BeginArray() { Begin(true, '['); }
void JsonStream::EndArray() { End(']'); }

JsonStream& JsonStream::Key(std::string_view key) {
  Separate();
  String(key);
  buffer_ += ": ";
  return *this;
}

void JsonStream::String(std::string_view text) {
  if (!Plain(text)) {
    // Escapes and the UTF-8 check stay nlohmann's own.
    Value(nlohmann::json(text));
    return;
  }
  BeforeValue();
  buffer_ += '"';
  buffer_ += text;
  buffer_ += '"';
}

void JsonStream::Number(std::uint64_t number) {
  BeforeValue();
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
  buffer_.append(digits, end);
}

void JsonStream::Bool(bool flag) {
  BeforeValue();
  buffer_ += flag ? "true" : "false";
}

void JsonStream::Value(const nlohmann::json& value) {
  BeforeValue();
  // nlohmann lays the value out from column 0; each of its lines moves in to this level. Its
  // strings hold no raw line break (it escapes them), so every break is one of its layout.
  const std::string text = value.dump(static_cast<int>(kIndentStep));
  std::size_t at = 0;
  for (std::size_t br = text.find('\n'); br != std::string::npos; br = text.find('\n', at)) {
    buffer_.append(text, at, br + 1 - at);
    Indent(levels_.size());
    at = br + 1;
  }
  buffer_.append(text, at);
}

void JsonStream::ObjectWith(const nlohmann::json& members, std::string_view key,
                            const std::function<void()>& write_value) {
  BeginObject();
  bool written = false;
  const auto write_key = [&] {
    Key(key);
    write_value();
    written = true;
  };
  for (const auto& member : members.items()) {
    if (!written && key < member.key()) write_key();
    Key(member.key());
    Value(member.value());
  }
  if (!written) write_key();
  EndObject();
}

void JsonStream::Finish() {
  buffer_ += '\n';
  out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
  out_.flush();
  buffer_.clear();
}

void JsonStream::Separate() {
  Level& level = levels_.back();
  buffer_ += level.filled ? ",\n" : "\n";
  level.filled = true;
  Indent(levels_.size());
}

void JsonStream::BeforeValue() {
  FlushWhenFull();
  if (!levels_.empty() && levels_.back().array) Separate();
}

void JsonStream::Begin(bool array, char bracket) {
  BeforeValue();
  buffer_ += bracket;
  levels_.push_back({.array = array, .filled = false});
}

void JsonStream::End(char bracket) {
  const bool filled = levels_.back().filled;
  levels_.pop_back();
  if (filled) {
    buffer_ += '\n';
    Indent(levels_.size());
  }
  buffer_ += bracket;
}

void JsonStream::Indent(std::size_t levels) { buffer_.append(levels * kIndentStep, ' '); }

void JsonStream::FlushWhenFull() {
  if (buffer_.size() < kFlushBytes) return;
  out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
  buffer_.clear();
}

}  // namespace pellora::cli
