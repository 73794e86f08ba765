// A raw image cut into parts (card.001, card.002, ... or card.aa, card.ab, ...) read as one disk.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "storage/source.hpp"

namespace pellora {

// One part of a split image as found.
struct SplitPart {
  enum class State {
    kPresent,   // a regular file (perhaps shorter than it should be)
    kMissing,   // no file of that name, while a later part exists
    kNotAFile,  // a folder, a pipe, a dangling link: nothing to read
  };
  std::filesystem::path path;
  State state = State::kPresent;
  std::uint64_t size = 0;  // bytes it holds
};

// The parts of a split image whose first part is `first`, in order, from the first to the last
// part of the set found in its folder by the numbering of its extension (001 → 002, 00 → 01,
// aa → ab, ...), gaps included. Just {first} when its name is no first part or no later part exists.
std::vector<SplitPart> FindSplitParts(const std::filesystem::path& first);
// The names of the parts that are there.
std::vector<std::filesystem::path> SplitImageParts(const std::filesystem::path& first);

// Every part but the last holds as many bytes as the largest of them (split tools cut equal
// parts), so a missing, empty or short part leaves its bytes unreadable at their place instead of
// moving every later byte: reads that meet them fail like unreadable sectors.
class SplitSource final : public Source {
 public:
  // nullptr when a part that is there cannot be opened (errno's value in *error).
  static std::unique_ptr<SplitSource> Open(const std::vector<SplitPart>& parts, int* error);

  ReadOutcome ReadAt(std::uint64_t offset, std::span<std::byte> out) override;
  std::uint64_t SizeBytes() const override { return size_; }

 private:
  struct Part {
    std::unique_ptr<FileSource> source;  // nullptr: nothing is there
    std::uint64_t start = 0;             // offset of its first byte in the whole image
    std::uint64_t length = 0;            // bytes it stands for
    std::uint64_t present = 0;           // of those, bytes its file holds
  };
  std::vector<Part> parts_;
  std::uint64_t size_ = 0;
};

// What is wrong with a set of parts, for a person: which are missing, empty, short or no file.
// Empty when nothing is.
std::string SplitImageDamage(const std::filesystem::path& first, const std::vector<SplitPart>& parts);

}  // namespace pellora
