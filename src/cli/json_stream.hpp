// A JSON document written piece by piece, laid out as nlohmann's dump(2) lays it out.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace pellora::cli {

// Writes one JSON document to a stream as it is produced, so that a document as large as the file
// lists of a whole volume is never held in memory. The text is the one nlohmann's dump(2) gives for
// the same document: two spaces a level, "[]" and "{}" when empty, strings escaped by nlohmann.
// The caller writes an object's keys in the order nlohmann keeps them (sorted).
class JsonStream {
 public:
  explicit JsonStream(std::ostream& out) : out_(out) {}
  JsonStream(const JsonStream&) = delete;
  JsonStream& operator=(const JsonStream&) = delete;

  void BeginObject();
  void EndObject();
  void BeginArray();
  void EndArray();
  // The next member's key, in an object; its value follows (out.Key("size").Number(n)).
  JsonStream& Key(std::string_view key);

  void String(std::string_view text);
  void Number(std::uint64_t number);
  void Bool(bool flag);
  // A whole value (a small object, an array of numbers, null).
  void Value(const nlohmann::json& value);

  // The object members with one more member, key, whose value write_value writes, in its sorted
  // place among them. members has no member named key.
  void ObjectWith(const nlohmann::json& members, std::string_view key, const std::function<void()>& write_value);

  // Ends the document with a line break and hands what is left to the stream.
  void Finish();

 private:
  struct Level {
    bool array = false;
    bool filled = false;  // a member or element was written
  };

  // Starts an array element or an object member: the comma and the line break before it.
  void Separate();
  // Before a value: hands on what has gathered; in an array it starts an element (in an object Key
  // started the member).
  void BeforeValue();
  void Begin(bool array, char bracket);
  void End(char bracket);
  void Indent(std::size_t levels);
  void FlushWhenFull();

  std::ostream& out_;
  std::string buffer_;
  std::vector<Level> levels_;
};

}  // namespace pellora::cli
