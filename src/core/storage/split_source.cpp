#include "storage/split_source.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>

namespace pellora {

namespace {

// A set may not claim more parts than this, however its names are numbered.
constexpr std::uint64_t kMaxParts = 65536;

bool Digits(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool Letters(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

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
  if (Digits(extension)) {
    // 000 or 001 (and 00, 01): split tools start at either.
    const std::string_view head(extension.data(), extension.size() - 1);
    return head.find_first_not_of('0') == std::string_view::npos &&
           (extension.back() == '0' || extension.back() == '1');
  }
  return extension.find_first_not_of('a') == std::string::npos;
}

// The place of an extension in its numbering (digits in base 10, letters in base 26); nullopt for
// one of another kind or length, or beyond what a set may hold.
std::optional<std::uint64_t> ExtensionValue(const std::string& extension, bool digits) {
  std::uint64_t value = 0;
  for (const char c : extension) {
    value = value * (digits ? 10 : 26) + static_cast<std::uint64_t>(digits ? c - '0' : c - 'a');
    if (value > kMaxParts * 4) return std::nullopt;
  }
  return value;
}

SplitPart Examine(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) {
    if (S_ISREG(info.st_mode)) return {path, SplitPart::State::kPresent, static_cast<std::uint64_t>(info.st_size)};
    return {path, SplitPart::State::kNotAFile, 0};
  }
  // A link that points nowhere is there, but holds nothing.
  if (::lstat(path.c_str(), &info) == 0) return {path, SplitPart::State::kNotAFile, 0};
  return {path, SplitPart::State::kMissing, 0};
}

}  // namespace

std::vector<SplitPart> FindSplitParts(const std::filesystem::path& first) {
  const std::vector<SplitPart> alone = {Examine(first)};
  const std::string name = first.filename().string();
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return alone;
  const std::string first_extension = name.substr(dot + 1);
  if (!FirstPartExtension(first_extension)) return alone;
  const std::string base = name.substr(0, dot + 1);
  const bool digits = Digits(first_extension);
  const auto first_value = ExtensionValue(first_extension, digits);
  if (!first_value) return alone;

  // The last part of the set found in the folder: parts after a missing one still count.
  std::uint64_t last = 0;
  const std::filesystem::path folder = first.has_parent_path() ? first.parent_path() : std::filesystem::path(".");
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string other = entry.path().filename().string();
    if (other.size() != name.size() || !other.starts_with(base)) continue;
    const std::string extension = other.substr(base.size());
    if (digits ? !Digits(extension) : !Letters(extension)) continue;
    const auto value = ExtensionValue(extension, digits);
    if (value && *value > *first_value) last = std::max(last, std::min(*value - *first_value, kMaxParts - 1));
  }
  if (last == 0) return alone;
  std::vector<SplitPart> parts = alone;
  std::string extension = first_extension;
  for (std::uint64_t index = 1; index <= last; ++index) {
    extension = NextExtension(extension);
    if (extension.empty()) break;
    parts.push_back(Examine(first.parent_path() / (base + extension)));
  }
  return parts;
}

std::vector<std::filesystem::path> SplitImageParts(const std::filesystem::path& first) {
  std::vector<std::filesystem::path> present;
  for (const SplitPart& part : FindSplitParts(first))
    if (part.state == SplitPart::State::kPresent) present.push_back(part.path);
  return present;
}

std::unique_ptr<SplitSource> SplitSource::Open(const std::vector<SplitPart>& parts, int* error) {
  if (parts.empty()) {
    if (error != nullptr) *error = ENOENT;
    return nullptr;
  }
  // Every part but the last stands for as many bytes as the largest of them.
  std::uint64_t nominal = 0;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) nominal = std::max(nominal, parts[i].size);
  auto split = std::unique_ptr<SplitSource>(new SplitSource());
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const SplitPart& found = parts[i];
    Part part;
    if (found.state == SplitPart::State::kPresent) {
      part.source = FileSource::Open(found.path, error);
      if (!part.source) return nullptr;
    }
    const bool last = i + 1 == parts.size();
    part.present = part.source ? part.source->SizeBytes() : 0;
    part.length = last ? part.present : nominal;
    part.present = std::min(part.present, part.length);
    part.start = split->size_;
    if (part.length > UINT64_MAX - split->size_) break;
    split->size_ += part.length;
    split->parts_.push_back(std::move(part));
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
    if (at >= part->start + part->length) {
      ++part;
      continue;
    }
    const std::uint64_t inside = at - part->start;
    // The bytes a missing or short part should have held cannot be read.
    if (inside >= part->present) return {.ok = false, .bytes = outcome.bytes, .error = EIO};
    const auto take =
        static_cast<std::size_t>(std::min<std::uint64_t>(out.size() - outcome.bytes, part->present - inside));
    const ReadOutcome read = part->source->ReadAt(inside, out.subspan(outcome.bytes, take));
    outcome.bytes += read.bytes;
    if (!read.ok) return {.ok = false, .bytes = outcome.bytes, .error = read.error};
    // A part that became shorter than it was when opened: its end is unreadable like a short part.
    if (read.bytes < take) return {.ok = false, .bytes = outcome.bytes, .error = EIO};
    if (inside + take < part->length) continue;
    ++part;
  }
  return outcome;
}

std::string SplitImageDamage(const std::filesystem::path& first, const std::vector<SplitPart>& parts) {
  std::uint64_t nominal = 0;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) nominal = std::max(nominal, parts[i].size);
  std::string found;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const SplitPart& part = parts[i];
    const std::string name = part.path.filename().string();
    std::string what;
    if (part.state == SplitPart::State::kMissing) {
      what = name + " is missing";
    } else if (part.state == SplitPart::State::kNotAFile) {
      what = name + " is not a file";
    } else if (i + 1 < parts.size() && part.size == 0) {
      what = name + " is empty";
    } else if (i + 1 < parts.size() && part.size < nominal) {
      what = name + " is " + std::to_string(nominal - part.size) + " bytes shorter than the other parts";
    }
    if (what.empty()) continue;
    found += (found.empty() ? "" : "; ") + what;
  }
  if (found.empty()) return {};
  return "The split image \"" + first.string() + "\" is damaged: " + found +
         ". The sectors those parts should hold cannot be read: searches go on past them, and files that lie in "
         "them are saved as damaged.";
}

}  // namespace pellora
