#include "storage/split_source.hpp"

#include <algorithm>
#include <cerrno>

namespace pellora {

namespace {

// The name after `extension` in its numbering, or empty when it has none (9, zz: the end).
std::string NextExtension(std::string extension) {
  for (std::size_t i = extension.size(); i-- > 0;) {
    char& c = extension[i];
    if (c == '9') {
      c = '0';
    } else if (c == 'z') {
      c = 'a';
    } else {
      ++c;
      return extension;
    }
  }
  return {};
}

bool FirstPartExtension(const std::string& extension) {
  if (extension.size() < 2) return false;
  const bool digits = std::all_of(extension.begin(), extension.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (digits) {
    // 000 or 001 (and 00, 01): split tools start at either.
    const std::string_view head(extension.data(), extension.size() - 1);
    return head.find_first_not_of('0') == std::string_view::npos &&
           (extension.back() == '0' || extension.back() == '1');
  }
  return extension.find_first_not_of('a') == std::string::npos;
}

}  // namespace

std::vector<std::filesystem::path> SplitImageParts(const std::filesystem::path& first) {
  std::vector<std::filesystem::path> parts = {first};
  const std::string name = first.filename().string();
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return parts;
  std::string extension = name.substr(dot + 1);
  if (!FirstPartExtension(extension)) return parts;
  const std::string base = name.substr(0, dot + 1);
  std::error_code error;
  for (extension = NextExtension(extension); !extension.empty(); extension = NextExtension(extension)) {
    const std::filesystem::path next = first.parent_path() / (base + extension);
    if (!std::filesystem::is_regular_file(next, error)) break;
    parts.push_back(next);
  }
  return parts;
}

std::unique_ptr<SplitSource> SplitSource::Open(const std::vector<std::filesystem::path>& parts, int* error) {
  auto split = std::unique_ptr<SplitSource>(new SplitSource());
  for (const std::filesystem::path& path : parts) {
    std::unique_ptr<FileSource> part = FileSource::Open(path, error);
    if (!part) return nullptr;
    const std::uint64_t size = part->SizeBytes();
    split->parts_.push_back({std::move(part), split->size_});
    split->size_ += size;
  }
  if (split->parts_.empty()) {
    if (error != nullptr) *error = ENOENT;
    return nullptr;
  }
  return split;
}

ReadOutcome SplitSource::ReadAt(std::uint64_t offset, std::span<std::byte> out) {
  ReadOutcome outcome{.ok = true, .bytes = 0, .error = 0};
  // The part that holds offset: the last one that starts at or before it.
  auto part = std::upper_bound(parts_.begin(), parts_.end(), offset,
                               [](std::uint64_t at, const Part& p) { return at < p.start; });
  if (part == parts_.begin()) return outcome;
  --part;
  while (outcome.bytes < out.size() && part != parts_.end()) {
    const std::uint64_t at = offset + outcome.bytes;
    const std::uint64_t part_size = part->source->SizeBytes();
    if (at >= part->start + part_size) {
      ++part;
      continue;
    }
    const std::uint64_t inside = at - part->start;
    const auto take = static_cast<std::size_t>(std::min<std::uint64_t>(out.size() - outcome.bytes, part_size - inside));
    const ReadOutcome read = part->source->ReadAt(inside, out.subspan(outcome.bytes, take));
    outcome.bytes += read.bytes;
    if (!read.ok) return {.ok = false, .bytes = outcome.bytes, .error = read.error};
    if (read.bytes < take) break;  // a part shorter than it was: the image ends here
    ++part;
  }
  return outcome;
}

}  // namespace pellora
