/*
 * Works out the names and paths that recovered items are saved under, within kMaxNameBytes and
 * kMaxPathBytes. PathTooLong tests both limits. FileDestination and NameThatFits fall back to a
 * short name or a cut name when a limit is passed. NewNamePath finds a free "_zy_N" name beside an
 * existing file. TreeFolderDestination maps a tree item to a folder under the base.
 * PathDisplayText only formats a path for display.
 */
#include "save/destination_naming.hpp"

#include <vector>

#include "common/path_component.hpp"
#include "common/text.hpp"

namespace pellora {

namespace {

// The number of characters of the long name kept before "~(1)" in a made-up short name.
constexpr std::size_t kShortBaseCharacters = 6;

// Counts code points, not bytes, so the 70 in PathDisplayText is a number of characters.
std::size_t Characters(std::string_view utf8) { return Utf8CodePoints(utf8).size(); }

// The first n characters (not bytes) of UTF-8 text.
std::string_view FirstCharacters(std::string_view utf8, std::size_t n) {
  std::size_t at = 0;
  for (std::size_t taken = 0; at < utf8.size() && taken < n; ++taken) {
    // Steps over one lead byte and then over the continuation bytes (10xxxxxx) after it, so each
    // turn takes one whole character. With n = 2, "Übel" gives "Üb", which is three bytes.
    ++at;
    while (at < utf8.size() && (static_cast<unsigned char>(utf8[at]) & 0xC0) == 0x80) ++at;
  }
  return utf8.substr(0, at);
}

}  // namespace

bool PathTooLong(const std::filesystem::path& path) {
  // Both limits are measured in bytes of the native string, not in characters.
  if (path.native().size() > kMaxPathBytes) return true;
  for (const auto& component : path)
    if (component.native().size() > kMaxNameBytes) return true;
  return false;
}

std::string NameThatFits(std::string_view name) {
  if (name.size() <= kMaxNameBytes) return std::string(name);
  std::size_t end = kMaxNameBytes;
  while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
  return std::string(name.substr(0, end));
}

std::filesystem::path NewNamePath(const std::filesystem::path& path) {
  std::uint64_t number = 0;
  return NewNamePath(path, 0, number);
}

std::filesystem::path NewNamePath(const std::filesystem::path& path, std::uint64_t from, std::uint64_t& number) {
  const std::string name = path.filename().native();
  // The last dot splits the name. "a.tar.gz" gives "a.tar_zy_0.gz", and ".bashrc" gives
  // "_zy_0.bashrc".
  const std::size_t dot = name.rfind('.');
  const std::string base = dot == std::string::npos ? name : name.substr(0, dot);
  const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
  auto candidate = [&](std::uint64_t n) {
    return path.parent_path() / (base + "_zy_" + std::to_string(n) + extension);
  };
  auto taken = [&](std::uint64_t n) {
    std::error_code error;
    // symlink_status does not follow links, so a link at the name counts as taken even when its
    // target is missing.
    return std::filesystem::exists(std::filesystem::symlink_status(candidate(n), error));
  };
  // A start whose number below is free again (the destination changed since) probes from 0.
  if (from > 0 && !taken(from - 1)) from = 0;
  // The loop has no upper bound; it ends at the first free number.
  for (std::uint64_t n = from;; ++n) {
    if (!taken(n)) {
      number = n;
      return candidate(n);
    }
  }
}

std::string ShortNameForLongPath(std::string_view long_name, std::string_view short_name) {
  // A short name that is blank after Trim counts as none.
  if (!Trim(short_name).empty()) return std::string(short_name);
  const std::size_t dot = long_name.rfind('.');
  const std::string_view extension = dot == std::string_view::npos ? std::string_view() : long_name.substr(dot);
  return ToUpperAscii(std::string(FirstCharacters(long_name, kShortBaseCharacters)) + "~(1)" + std::string(extension));
}

std::filesystem::path FileDestination(const std::filesystem::path& folder, std::string_view name,
                                      std::string_view short_name) {
  std::filesystem::path path = folder / SafePathComponent(name);
  // Only the file name is shortened; the folder part of the path stays as it is.
  if (PathTooLong(path)) path = folder / SafePathComponent(ShortNameForLongPath(name, short_name));
  return path;
}

std::filesystem::path TreeFolderDestination(const ResultTree& tree, ItemId item, const std::filesystem::path& base) {
  std::vector<ItemId> items;
  // Items are collected from the item up, stopping before the top item, which has no parent. For
  // Root > A > B, B gives base/A/B once the list is appended in reverse.
  for (ItemId at = item; at != kNoItem && tree.Parent(at) != kNoItem; at = tree.Parent(at)) items.push_back(at);
  std::filesystem::path path = base;
  for (auto it = items.rbegin(); it != items.rend(); ++it) path /= SafePathComponent(tree.Title(*it));
  return path;
}

std::string PathDisplayText(std::string_view path) {
  constexpr std::size_t kWrapAfter = 70;
  if (Characters(path) <= kWrapAfter) return std::string(path);
  // "/a/b" becomes " /a /b", including a blank before the first separator.
  return ReplaceAll(path, "/", " /");
}

}  // namespace pellora
