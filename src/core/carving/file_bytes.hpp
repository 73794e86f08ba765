#pragma once

// The bytes of a file being carved, counted from its first byte: what the scan already holds in
// memory, and more read from the medium when an end finder asks for it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace pellora {

class Source;

class FileBytes {
 public:
  // The most a finder reads from the medium at once.
  static constexpr std::size_t kBlockBytes = 262144;
  // What a small ask (a header field) reads ahead.
  static constexpr std::size_t kSmallRead = 65536;

  // head: the file's first bytes, already read. source (may be null: then head is all there is)
  // and start: where the file begins on the medium. limit: how many bytes the file may have at
  // most (the rest of the range, the type's maximum size); nothing at or past it is read.
  FileBytes(std::span<const std::byte> head, Source* source, std::uint64_t start, std::uint64_t limit);

  std::uint64_t Limit() const { return limit_; }
  // The bytes from offset on (at most the limit), as a file of their own: a file stored inside or
  // after another.
  FileBytes From(std::uint64_t offset) const;
  bool Contains(std::uint64_t offset, std::uint64_t length) const {
    return offset <= limit_ && length <= limit_ - offset;
  }

  // Exactly the bytes [offset, offset + length) with length at most kBlockBytes; empty when they
  // pass the limit or the medium cannot give them. Valid until the next call.
  std::span<const std::byte> Span(std::uint64_t offset, std::size_t length);
  // Up to max_length bytes from offset: fewer when the bytes already held run out (never fewer than
  // kSmallRead or max_length, whichever is smaller), at the limit or where the medium stops giving
  // them; empty when there are none. Valid until the next call.
  std::span<const std::byte> Upto(std::uint64_t offset, std::size_t max_length = kBlockBytes);

  std::optional<std::uint8_t> U8(std::uint64_t offset);
  std::optional<std::uint16_t> Be16(std::uint64_t offset);
  std::optional<std::uint32_t> Be32(std::uint64_t offset);
  std::optional<std::uint64_t> Be64(std::uint64_t offset);
  std::optional<std::uint16_t> Le16(std::uint64_t offset);
  std::optional<std::uint32_t> Le32(std::uint64_t offset);
  std::optional<std::uint64_t> Le64(std::uint64_t offset);
  // True when the bytes at offset are these.
  bool Equals(std::uint64_t offset, std::string_view text);

  // Hands the bytes [from, to) to take in views, in order; false when they are not all there.
  bool Visit(std::uint64_t from, std::uint64_t to, const std::function<void(std::span<const std::byte>)>& take);

  // The offset of the first occurrence of pattern (at most kSmallRead / 2 bytes) that starts in
  // [from, to), if any.
  std::optional<std::uint64_t> Find(std::string_view pattern, std::uint64_t from, std::uint64_t to);

 private:
  std::span<const std::byte> Fill(std::uint64_t offset, std::size_t length, std::size_t at_least);
  template <typename T, bool kBigEndian>
  std::optional<T> Number(std::uint64_t offset);

  std::span<const std::byte> head_;
  Source* source_;
  std::uint64_t start_;
  std::uint64_t limit_;
  std::vector<std::byte> buffer_;
  std::uint64_t buffer_offset_ = 0;  // file offset of buffer_[0]
  std::size_t buffer_bytes_ = 0;     // valid bytes in buffer_
};

}  // namespace pellora
