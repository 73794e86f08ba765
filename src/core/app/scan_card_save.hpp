// Where Recover puts what Scan Card found by content: one folder named after the card and the day,
// a folder per type in it, each file named by when the photo was taken where it says so.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "app/scan_card.hpp"
#include "common/file_times.hpp"

namespace pellora {

// The folder under "Found by content" goes into the card's folder.
inline constexpr std::string_view kFoundByContent = "Found by content";

// "CAMERA 2026-07-14": the card's name (its label, else "Card"), made safe as a folder name, and the
// local day of now.
std::string ScanFolderName(std::string_view card_name, std::time_t now);

// "2025-07-14 18.03.22.JPG": a photo's name by the date and time it was taken.
std::string TakenName(RecordedTime taken, std::string_view type_name);

// How the carved files of a scan went into their folder.
struct CarvedSaveReport {
  std::uint64_t written = 0;
  std::uint64_t same_skipped = 0;  // a file of the same content was there already
  std::uint64_t failed = 0;
  std::vector<std::filesystem::path> paths;  // written, in the scan's order
};

// Moves each carved file from where the scan wrote it into folder/"Found by content"/TYPE, named by
// its EXIF date and time where it has one (its modification time set to it), else as the scan named
// it; a name already taken by other content is numbered ("... (1).JPG"), and a file whose content
// is there already under its name or its numbered names is dropped, so a second Recover into the
// same folder adds no copies. A stop ends it between files.
CarvedSaveReport SaveCarvedFiles(const std::vector<ScanCarvedFile>& carved, const std::filesystem::path& folder,
                                 std::stop_token stop = {});

}  // namespace pellora
