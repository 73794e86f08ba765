// An Expert Witness (E01) image read through libewf, as a disk.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "storage/source.hpp"

namespace pellora {

// True when the file begins with the signature of an EWF segment file.
bool IsEwfFile(const std::filesystem::path& file);

class EwfSource final : public Source {
 public:
  // Opens every segment of the image whose first segment is `first` (card.E01, card.E02, ...).
  // nullptr when it cannot be read, with the reason for a person in *why.
  static std::unique_ptr<EwfSource> Open(const std::filesystem::path& first, std::string* why);
  ~EwfSource() override;
  EwfSource(const EwfSource&) = delete;
  EwfSource& operator=(const EwfSource&) = delete;

  // A chunk that fails its checksum or cannot be decompressed fails like an unreadable sector.
  ReadOutcome ReadAt(std::uint64_t offset, std::span<std::byte> out) override;
  std::uint64_t SizeBytes() const override { return size_; }

 private:
  EwfSource() = default;
  struct Handle;
  std::unique_ptr<Handle> handle_;
  std::mutex mutex_;  // one read at a time through the library's handle
  std::uint64_t size_ = 0;
};

}  // namespace pellora
