/*
 * Names the folder and files that Recover uses for what Scan Card found by content, and moves the
 * carved files there. SaveCarvedFiles walks the carved files in the scan's order. Each file is
 * read for an EXIF date and named from that date or from its scan name. It goes into a folder per
 * type under kFoundByContent, with a numbered name when the plain one holds other bytes. A file
 * whose bytes already lie under one of those names is deleted instead of moved.
 */
#include "app/scan_card_save.hpp"

#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <system_error>

#include "carving/exif_date.hpp"
#include "common/path_component.hpp"

namespace pellora {

namespace {

// Reads up to kExifHeadBytes of a file's start.
std::vector<std::byte> FileHead(const std::filesystem::path& file) {
  // A file shorter than kExifHeadBytes gives a shorter head, and one that cannot be opened gives
  // an empty head; the count read is clamped at zero before the resize.
  std::vector<std::byte> head(kExifHeadBytes);
  std::ifstream in(file, std::ios::binary);
  in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
  return head;
}

// Whether two files hold the same bytes.
bool SameContent(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code error;
  const auto size = std::filesystem::file_size(a, error);
  // Sizes are compared first. An error reading either size counts as different content, so the
  // caller moves on to the next numbered name rather than dropping the file.
  if (error || size != std::filesystem::file_size(b, error) || error) return false;
  std::ifstream left(a, std::ios::binary);
  std::ifstream right(b, std::ios::binary);
  std::array<char, 65536> x{};
  std::array<char, 65536> y{};
  // The files are compared in 64 KiB chunks until either stream fails; equal content needs both
  // streams to reach end of file together.
  while (left && right) {
    left.read(x.data(), x.size());
    right.read(y.data(), y.size());
    if (left.gcount() != right.gcount()) return false;
    if (!std::equal(x.begin(), x.begin() + left.gcount(), y.begin())) return false;
  }
  return left.eof() && right.eof();
}

// name, "stem (1).ext", "stem (2).ext", ...
std::string Numbered(const std::string& name, int number) {
  // Number 0 is the name itself. For example, "a.tar.gz" with 1 gives "a.tar (1).gz", and a name
  // without a dot gets the number at its end.
  if (number == 0) return name;
  const std::size_t dot = name.rfind('.');
  const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
  const std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
  return stem + " (" + std::to_string(number) + ")" + ext;
}

// Moves the file (a copy where a rename cannot reach the folder's file system).
bool MoveFile(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::error_code error;
  std::filesystem::rename(from, to, error);
  if (!error) return true;
  // copy_options::none fails when the target exists, so a copy never overwrites. The source is
  // removed only after the copy, and a failed remove still counts as moved.
  if (!std::filesystem::copy_file(from, to, std::filesystem::copy_options::none, error) || error) return false;
  std::filesystem::remove(from, error);
  return true;
}

}  // namespace

std::string ScanFolderName(std::string_view card_name, std::time_t now) {
  std::tm local{};
  localtime_r(&now, &local);
  char day[48];
  std::snprintf(day, sizeof day, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  std::string name(card_name);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return (name.empty() ? std::string("Card") : SafePathComponent(name)) + " " + day;
}

std::string TakenName(RecordedTime taken, std::string_view type_name) {
  using namespace std::chrono;
  // The time is split into its day and the seconds since midnight; for example, 18:03:22 on that
  // day prints as 18.03.22.
  const auto day = floor<days>(taken);
  const year_month_day date(day);
  const hh_mm_ss<seconds> time(floor<seconds>(taken - day));
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u %02ld.%02ld.%02ld", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<long>(time.hours().count()), static_cast<long>(time.minutes().count()),
                static_cast<long>(time.seconds().count()));
  return std::string(text) + "." + std::string(type_name);
}

CarvedSaveReport SaveCarvedFiles(const std::vector<ScanCarvedFile>& carved, const std::filesystem::path& folder,
                                 std::stop_token stop) {
  CarvedSaveReport report;
  for (const ScanCarvedFile& file : carved) {
    if (stop.stop_requested()) break;
    const CarvedFileRecord& record = file.record;
    std::error_code error;
    // The file the scan wrote must still be there; a missing one counts as failed.
    if (!std::filesystem::is_regular_file(record.path, error)) {
      ++report.failed;
      continue;
    }
    // Types without a name go into a folder named Other.
    const std::string type = SafePathComponent(record.type_name.empty() ? "Other" : record.type_name);
    const std::filesystem::path type_folder = folder / kFoundByContent / type;
    std::filesystem::create_directories(type_folder, error);
    const std::optional<RecordedTime> taken = ExifDateTaken(FileHead(record.path));
    const std::string name = taken ? TakenName(*taken, type) : SafePathComponent(record.path.filename().string());
    // The first free name, unless one of the names this file would take holds its content already.
    std::optional<std::filesystem::path> target;
    bool same = false;
    // The plain name is tried first, then numbered ones below 100000. For example, if X.JPG holds
    // other bytes and X (1).JPG is free, the file goes to X (1).JPG; if X.JPG holds the same
    // bytes, the file is dropped.
    for (int number = 0; number < 100000 && !target && !same; ++number) {
      const std::filesystem::path candidate = type_folder / Numbered(name, number);
      if (!std::filesystem::exists(candidate, error))
        target = candidate;
      else
        same = SameContent(candidate, record.path);
    }
    if (same) {
      ++report.same_skipped;
      // The scan's copy of a duplicate is deleted, so the work folder does not keep it.
      std::filesystem::remove(record.path, error);
      continue;
    }
    if (!target || !MoveFile(record.path, *target)) {
      ++report.failed;
      continue;
    }
    // Only a dated file has its modification time set to the taken time.
    if (taken) SetModificationTime(*target, *taken);
    ++report.written;
    report.paths.push_back(*target);
  }
  return report;
}

}  // namespace pellora
