#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "model/result_tree.hpp"

namespace pellora {

// What this system's file systems take: a name of at most 255 bytes of UTF-8, a whole path of at
// most 4,095 bytes (4,096 with its terminating NUL).
inline constexpr std::size_t kMaxNameBytes = 255;
inline constexpr std::size_t kMaxPathBytes = 4095;

// True when the path has more than 4,095 bytes, or a component of more than 255 bytes: either way
// the file or folder cannot be made under that name.
bool PathTooLong(const std::filesystem::path& path);

// A name cut to the first 255 bytes that end a whole character: how a folder whose own name is too
// long is made under the long-path base.
std::string NameThatFits(std::string_view name);

// The first free name beside an existing file: folder + base name + "_zy_" + N + "." + extension,
// N counting from 0 (report.doc -> report_zy_0.doc, report_zy_1.doc ...); a name without "." gets
// no dot (name -> name_zy_0).
std::filesystem::path NewNamePath(const std::filesystem::path& path);
// The same, probing from N = `from` on (every number below it is known to be taken); `number` gets
// the N of the name returned.
std::filesystem::path NewNamePath(const std::filesystem::path& path, std::uint64_t from, std::uint64_t& number);

// The name a file is saved under when its long name makes the path too long: its 8.3 name, or when
// it has none, the first 6 characters of the long name + "~(1)" + the long name's extension, upper
// case (Holiday pictures 2019.jpeg -> HOLIDA~(1).JPEG).
std::string ShortNameForLongPath(std::string_view long_name, std::string_view short_name);

// Where a recovered file goes in a destination folder: under its own name, made safe as a path
// component, or under its short name when the full path would be too long.
std::filesystem::path FileDestination(const std::filesystem::path& folder, std::string_view name,
                                      std::string_view short_name);

// The destination folder of a folder of the result tree: the base + the titles from below the top
// item down to it, each made safe as a path component.
std::filesystem::path TreeFolderDestination(const ResultTree& tree, ItemId item, const std::filesystem::path& base);

// A path as the saving window shows it: longer than 70 characters, a blank goes before every
// separator so that the line can wrap.
std::string PathDisplayText(std::string_view path);

}  // namespace pellora
