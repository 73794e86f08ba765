#pragma once

// What earlier carving runs left in a destination: the numbers their files took, so that a new run
// numbers on after them and never replaces one.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace pellora {

// The subfolder of a type's folder that takes its damaged files, when they are kept apart.
inline constexpr std::string_view kDamagedFolder = "Damaged";

// The number of a carved file's name: prefix + digits [+ "_" + digits] + "." + extension
// ("GNDR00012_001.JPG" gives 12 for prefix "GNDR"); nullopt for any other name.
std::optional<std::uint64_t> CarvedFileNumber(std::string_view name, std::string_view prefix);

// The highest number of the files named with this prefix in the type folders of pass_folder (and
// their Damaged subfolders): every folder when type is empty (one count for all types), else the
// folders TYPE, TYPE_001, ... of it. 0 when there are none.
std::uint64_t HighestCarvedNumber(const std::filesystem::path& pass_folder, std::string_view prefix,
                                  std::string_view type = {});

}  // namespace pellora
