// The end of a gzip file: the header, the deflate stream inflated to its last block (nothing else
// says where it ends), and the trailer, whose CRC and length must match what was inflated.

#include <zlib.h>

#include <array>

#include "carving/end_finder.hpp"

namespace pellora {

namespace {

constexpr std::uint8_t kHeaderCrc = 0x02;
constexpr std::uint8_t kExtra = 0x04;
constexpr std::uint8_t kName = 0x08;
constexpr std::uint8_t kComment = 0x10;
constexpr std::uint8_t kReserved = 0xE0;
constexpr std::uint64_t kMaxNameBytes = 65536;
// A small stream can inflate to a vast amount; past this much the work is not worth an end.
constexpr std::uint64_t kMaxInflatedBytes = 8ull << 30;

// Past a zero-terminated text field.
std::optional<std::uint64_t> SkipText(FileBytes& bytes, std::uint64_t at) {
  const auto zero = bytes.Find(std::string_view("\0", 1), at, at + kMaxNameBytes);
  if (!zero) return std::nullopt;
  return *zero + 1;
}

// The offset of the deflate stream's first byte.
std::optional<std::uint64_t> SkipHeader(FileBytes& bytes) {
  const auto flags = bytes.U8(3);
  if (!flags || (*flags & kReserved) != 0) return std::nullopt;
  std::uint64_t at = 10;
  if ((*flags & kExtra) != 0) {
    const auto length = bytes.Le16(at);
    if (!length) return std::nullopt;
    at += 2 + *length;
  }
  if ((*flags & kName) != 0) {
    const auto next = SkipText(bytes, at);
    if (!next) return std::nullopt;
    at = *next;
  }
  if ((*flags & kComment) != 0) {
    const auto next = SkipText(bytes, at);
    if (!next) return std::nullopt;
    at = *next;
  }
  if ((*flags & kHeaderCrc) != 0) at += 2;
  return at;
}

class Inflater {
 public:
  Inflater() { ok_ = inflateInit2(&stream_, -MAX_WBITS) == Z_OK; }
  ~Inflater() {
    if (ok_) inflateEnd(&stream_);
  }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  // The bytes of compressed data the stream took, when it ends within [at, limit).
  std::optional<std::uint64_t> Run(FileBytes& bytes, std::uint64_t at) {
    if (!ok_) return std::nullopt;
    std::array<Bytef, 65536> out{};
    std::uint64_t consumed = 0;
    for (;;) {
      const std::span<const std::byte> view = bytes.Upto(at + consumed);
      if (view.empty()) return std::nullopt;
      stream_.next_in = const_cast<Bytef*>(reinterpret_cast<const Bytef*>(view.data()));
      stream_.avail_in = static_cast<uInt>(view.size());
      while (stream_.avail_in > 0) {
        stream_.next_out = out.data();
        stream_.avail_out = static_cast<uInt>(out.size());
        const int result = inflate(&stream_, Z_NO_FLUSH);
        const std::size_t produced = out.size() - stream_.avail_out;
        crc_ = crc32(crc_, out.data(), static_cast<uInt>(produced));
        size_ += produced;
        if (size_ > kMaxInflatedBytes) return std::nullopt;
        if (result == Z_STREAM_END) return consumed + (view.size() - stream_.avail_in);
        if (result != Z_OK) return std::nullopt;  // not deflate data, or damaged
      }
      consumed += view.size();
    }
  }
  std::uint32_t Crc() const { return static_cast<std::uint32_t>(crc_); }
  std::uint32_t Size() const { return static_cast<std::uint32_t>(size_); }

 private:
  z_stream stream_{};
  bool ok_ = false;
  uLong crc_ = crc32(0, Z_NULL, 0);
  std::uint64_t size_ = 0;
};

}  // namespace

bool LooksLikeGzip(std::span<const std::byte> head) { return StartsWith(head, "\x1F\x8B\x08"); }

FileEnd FindGzipEnd(FileBytes& bytes) {
  if (!bytes.Equals(0, "\x1F\x8B\x08")) return std::nullopt;
  const auto data = SkipHeader(bytes);
  if (!data || !bytes.Contains(0, *data)) return std::nullopt;
  Inflater inflater;
  const auto compressed = inflater.Run(bytes, *data);
  if (!compressed) return std::nullopt;
  const std::uint64_t trailer = *data + *compressed;
  if (bytes.Le32(trailer) != inflater.Crc() || bytes.Le32(trailer + 4) != inflater.Size()) return std::nullopt;
  return trailer + 8;
}

}  // namespace pellora
