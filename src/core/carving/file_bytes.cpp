#include "carving/file_bytes.hpp"

#include <algorithm>
#include <cstring>

#include "common/byte_reader.hpp"
#include "storage/source.hpp"

namespace pellora {

FileBytes::FileBytes(std::span<const std::byte> head, Source* source, std::uint64_t start, std::uint64_t limit)
    : head_(head.first(static_cast<std::size_t>(std::min<std::uint64_t>(head.size(), limit)))),
      source_(source),
      start_(start),
      limit_(limit) {}

FileBytes FileBytes::From(std::uint64_t offset) const {
  offset = std::min(offset, limit_);
  const std::span<const std::byte> head =
      head_.subspan(static_cast<std::size_t>(std::min<std::uint64_t>(offset, head_.size())));
  return FileBytes(head, source_, start_ + offset, limit_ - offset);
}

std::span<const std::byte> FileBytes::Fill(std::uint64_t offset, std::size_t length, std::size_t at_least) {
  // Whatever lies past the limit is not the file's to read.
  if (offset >= limit_) return {};
  length = static_cast<std::size_t>(std::min<std::uint64_t>(length, limit_ - offset));
  at_least = std::min(at_least, length);
  // What is already held serves when it holds at least at_least bytes from offset: a walk that asks
  // for "what follows" a few bytes further on each time must not read the same block again each time.
  if (offset < head_.size() && at_least <= head_.size() - offset)
    return head_.subspan(static_cast<std::size_t>(offset)).first(std::min<std::size_t>(length, head_.size() - offset));
  if (offset >= buffer_offset_ && offset - buffer_offset_ < buffer_bytes_) {
    const auto at = static_cast<std::size_t>(offset - buffer_offset_);
    if (at_least <= buffer_bytes_ - at)
      return std::span<const std::byte>(buffer_).subspan(at, std::min(length, buffer_bytes_ - at));
  }
  // Read ahead from here on: finders walk forwards, and the next ask is most often close by. A
  // small ask (a header) reads less, as walks that hop from header to header waste the rest.
  if (buffer_.empty()) buffer_.resize(kBlockBytes);
  const std::size_t ahead = length < kSmallRead ? kSmallRead : kBlockBytes;
  const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(ahead, limit_ - offset));
  buffer_offset_ = offset;
  buffer_bytes_ = 0;
  if (source_ == nullptr || start_ > UINT64_MAX - offset) {
    // Without a medium only the head exists.
    if (offset < head_.size()) return head_.subspan(static_cast<std::size_t>(offset));
    return {};
  }
  const ReadOutcome outcome = source_->ReadAt(start_ + offset, std::span<std::byte>(buffer_.data(), wanted));
  // A medium that fails part-way gives what it read before the failure; a finder that needs more
  // then cannot follow the file, which is the honest answer.
  buffer_bytes_ = std::min(outcome.bytes, wanted);
  return std::span<const std::byte>(buffer_).first(std::min(buffer_bytes_, length));
}

std::span<const std::byte> FileBytes::Span(std::uint64_t offset, std::size_t length) {
  if (length > kBlockBytes || !Contains(offset, length)) return {};
  const std::span<const std::byte> bytes = Fill(offset, length, length);
  return bytes.size() == length ? bytes : std::span<const std::byte>();
}

std::span<const std::byte> FileBytes::Upto(std::uint64_t offset, std::size_t max_length) {
  const std::size_t length = std::min(max_length, kBlockBytes);
  return Fill(offset, length, std::min(length, kSmallRead));
}

template <typename T, bool kBigEndian>
std::optional<T> FileBytes::Number(std::uint64_t offset) {
  const std::span<const std::byte> bytes = Span(offset, sizeof(T));
  if (bytes.empty()) return std::nullopt;
  return kBigEndian ? ReadBe<T>(bytes, 0) : ReadLe<T>(bytes, 0);
}

std::optional<std::uint8_t> FileBytes::U8(std::uint64_t offset) { return Number<std::uint8_t, true>(offset); }
std::optional<std::uint16_t> FileBytes::Be16(std::uint64_t offset) { return Number<std::uint16_t, true>(offset); }
std::optional<std::uint32_t> FileBytes::Be32(std::uint64_t offset) { return Number<std::uint32_t, true>(offset); }
std::optional<std::uint64_t> FileBytes::Be64(std::uint64_t offset) { return Number<std::uint64_t, true>(offset); }
std::optional<std::uint16_t> FileBytes::Le16(std::uint64_t offset) { return Number<std::uint16_t, false>(offset); }
std::optional<std::uint32_t> FileBytes::Le32(std::uint64_t offset) { return Number<std::uint32_t, false>(offset); }
std::optional<std::uint64_t> FileBytes::Le64(std::uint64_t offset) { return Number<std::uint64_t, false>(offset); }

bool FileBytes::Equals(std::uint64_t offset, std::string_view text) {
  const std::span<const std::byte> bytes = Span(offset, text.size());
  return !bytes.empty() && std::memcmp(bytes.data(), text.data(), text.size()) == 0;
}

bool FileBytes::Visit(std::uint64_t from, std::uint64_t to,
                      const std::function<void(std::span<const std::byte>)>& take) {
  if (to > limit_) return false;
  while (from < to) {
    const std::span<const std::byte> view =
        Upto(from, static_cast<std::size_t>(std::min<std::uint64_t>(to - from, kBlockBytes)));
    if (view.empty()) return false;
    take(view);
    from += view.size();
  }
  return true;
}

std::optional<std::uint64_t> FileBytes::Find(std::string_view pattern, std::uint64_t from, std::uint64_t to) {
  if (pattern.empty() || pattern.size() > kSmallRead / 2) return std::nullopt;
  to = std::min(to, limit_);
  while (from < to) {
    const std::span<const std::byte> view = Upto(from);
    if (view.size() < pattern.size()) return std::nullopt;
    const auto* begin = reinterpret_cast<const char*>(view.data());
    const std::string_view text(begin, view.size());
    const std::size_t found = text.find(pattern);
    if (found != std::string_view::npos) {
      const std::uint64_t at = from + found;
      return at < to ? std::optional<std::uint64_t>(at) : std::nullopt;
    }
    // A match may straddle two views: the next view starts where this one can no longer hold one.
    from += view.size() - pattern.size() + 1;
  }
  return std::nullopt;
}

}  // namespace pellora
