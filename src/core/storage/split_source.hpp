// A raw image cut into parts (card.001, card.002, ... or card.aa, card.ab, ...) read as one disk.
#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "storage/source.hpp"

namespace pellora {

// The parts of a split image whose first part is `first`, in order: the names that follow it by
// the numbering of its extension (001 → 002, 00 → 01, aa → ab, ...) for as long as they exist.
// Just {first} when its name is no first part or no second part exists.
std::vector<std::filesystem::path> SplitImageParts(const std::filesystem::path& first);

class SplitSource final : public Source {
 public:
  // nullptr when a part cannot be opened (errno's value in *error).
  static std::unique_ptr<SplitSource> Open(const std::vector<std::filesystem::path>& parts, int* error);

  ReadOutcome ReadAt(std::uint64_t offset, std::span<std::byte> out) override;
  std::uint64_t SizeBytes() const override { return size_; }

 private:
  struct Part {
    std::unique_ptr<FileSource> source;
    std::uint64_t start = 0;  // offset of its first byte in the whole image
  };
  std::vector<Part> parts_;
  std::uint64_t size_ = 0;
};

}  // namespace pellora
