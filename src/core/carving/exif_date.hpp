#pragma once
// The date a photo was taken, read from the EXIF block at its start.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>

#include "model/date_time_format.hpp"

namespace pellora {

// How much of a file's start ExifDateTaken needs: an EXIF block lies in the first segment of a
// JPEG (at most 64 KiB), a TIFF-based raw file keeps its first directory near its header.
inline constexpr std::size_t kExifHeadBytes = 128 * 1024;

// When a photo was taken, from a JPEG's EXIF block (APP1 "Exif") or a TIFF-based file (the raw
// formats of most cameras): DateTimeOriginal, else the image's DateTime, as the camera's clock
// showed it (a local time). Nothing when the bytes hold no such date or a damaged one; every
// offset is checked against head, which may be cut short.
std::optional<RecordedTime> ExifDateTaken(std::span<const std::byte> head);

// Gives a carved photo the modification time of its EXIF date, where it has one; false otherwise.
bool KeepPhotoDate(const std::filesystem::path& photo);

}  // namespace pellora
