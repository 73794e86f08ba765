// An Expert Witness (E01) image read through libewf, as a disk.
#pragma once

#include <cstdint>
#include <filesystem>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "storage/source.hpp"

namespace pellora {

// True when the file begins with the signature of an EWF segment file.
bool IsEwfFile(const std::filesystem::path& file);
// The segment files of the image whose first segment is `first`, as the library finds them (empty
// when it finds none).
std::vector<std::filesystem::path> EwfSegmentFiles(const std::filesystem::path& first);

class EwfSource final : public Source {
 public:
  // Opens every segment of the image whose first segment is `first` (card.E01, card.E02, ...).
  // nullptr when it cannot be read, with the reason for a person in *why.
  static std::unique_ptr<EwfSource> Open(const std::filesystem::path& first, std::string* why);
  ~EwfSource() override;
  EwfSource(const EwfSource&) = delete;
  EwfSource& operator=(const EwfSource&) = delete;

  // A chunk that fails its checksum or cannot be decompressed fails like an unreadable sector.
  // Small reads (a sector, a cluster) are served from the last blocks read, so that walking a FAT
  // or a folder sector by sector does not decompress the same chunk again for every sector.
  // Large reads one after another (a search's scan) are read ahead: the next ones are read and
  // decompressed on other threads, through handles of their own, while the caller works on this
  // one.
  ReadOutcome ReadAt(std::uint64_t offset, std::span<std::byte> out) override;
  std::uint64_t SizeBytes() const override { return size_; }
  // Segment files are missing or cut short: said when the image is attached. Empty when whole.
  const std::string& Damage() const { return damage_; }

 private:
  EwfSource() = default;
  ReadOutcome ReadDirect(std::uint64_t offset, std::span<std::byte> out);
  // What the library gives, bad chunks included.
  ReadOutcome ReadRaw(std::uint64_t offset, std::span<std::byte> out);
  // Takes the chunks the library found bad since the last look into bad_.
  void NoteBadChunks();
  // The read cut before the first byte of a bad chunk in it.
  ReadOutcome ClipAtBad(std::uint64_t offset, ReadOutcome outcome) const;
  // A read of a block or more: through the read-ahead when it has these bytes.
  ReadOutcome ReadLarge(std::uint64_t offset, std::span<std::byte> out);
  // The cached block that starts at `start` (a multiple of kBlockBytes), read when missing.
  const std::vector<std::byte>* Block(std::uint64_t start);

  static constexpr std::uint64_t kBlockBytes = 64 * 1024;
  static constexpr std::size_t kCachedBlocks = 16;
  struct Cached {
    std::uint64_t start = 0;
    std::vector<std::byte> bytes;  // fewer than kBlockBytes at the end of the image
  };
  std::list<Cached> cache_;  // most recently used first

  struct Handle;
  class ReadAhead;
  std::unique_ptr<Handle> handle_;
  std::filesystem::path first_;
  std::unique_ptr<ReadAhead> read_ahead_;  // started when a large read follows the one before it
  bool read_ahead_tried_ = false;
  std::uint64_t last_large_end_ = UINT64_MAX;  // where the last large read ended
  std::mutex mutex_;                           // one read at a time through the library's handle
  std::uint64_t size_ = 0;
  std::uint32_t sector_bytes_ = 512;
  std::uint32_t bad_seen_ = 0;                                // errors of the library taken so far
  std::vector<std::pair<std::uint64_t, std::uint64_t>> bad_;  // byte ranges [first, end), sorted, apart
  std::string damage_;
};

}  // namespace pellora
