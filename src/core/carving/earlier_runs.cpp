/*
 * Finds the highest number that carved files already use in a pass folder, so a new run can number
 * after them. HighestCarvedNumber walks each subfolder, keeps those matching the type (or all of
 * them when the type is empty), and scans both that folder and its Damaged subfolder. Each
 * filename goes through CarvedFileNumber. A directory error ends that walk quietly, so an
 * unreadable folder counts as holding nothing.
 */
#include "carving/earlier_runs.hpp"

#include <algorithm>
#include <charconv>

namespace pellora {

namespace {

bool AllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// TYPE itself, or TYPE_ followed by digits: the folders one type's files roll over into.
bool IsTypeFolder(std::string_view folder, std::string_view type) {
  if (!folder.starts_with(type)) return false;
  const std::string_view rest = folder.substr(type.size());
  // With type "JPG", both "JPG" and "JPG_002" match, but "JPG_" and "JPGX" do not.
  return rest.empty() || (rest.starts_with('_') && AllDigits(rest.substr(1)));
}

}  // namespace

std::optional<std::uint64_t> CarvedFileNumber(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix)) return std::nullopt;
  const std::string_view rest = name.substr(prefix.size());
  const std::size_t dot = rest.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  std::string_view stem = rest.substr(0, dot);
  if (const std::size_t underscore = stem.find('_'); underscore != std::string_view::npos) {
    // For "GNDR00012_001.JPG" the stem "00012_001" has the digit suffix "001" and is cut to
    // "00012".
    if (!AllDigits(stem.substr(underscore + 1))) return std::nullopt;
    stem = stem.substr(0, underscore);
  }
  // Numbers are padded to five digits; a shorter run of digits is some other name.
  if (stem.size() < 5 || !AllDigits(stem)) return std::nullopt;
  std::uint64_t number = 0;
  const auto [end, error] = std::from_chars(stem.data(), stem.data() + stem.size(), number);
  // A stem of digits too large for 64 bits fails here instead of wrapping around.
  if (error != std::errc{} || end != stem.data() + stem.size()) return std::nullopt;
  return number;
}

std::uint64_t HighestCarvedNumber(const std::filesystem::path& pass_folder, std::string_view prefix,
                                  std::string_view type) {
  std::uint64_t highest = 0;
  const auto scan = [&](const std::filesystem::path& folder) {
    std::error_code error;
    for (std::filesystem::directory_iterator files(folder, error), last; !error && files != last;
         files.increment(error)) {
      if (const auto number = CarvedFileNumber(files->path().filename().string(), prefix))
        highest = std::max(highest, *number);
    }
  };
  std::error_code error;
  for (std::filesystem::directory_iterator folders(pass_folder, error), end; !error && folders != end;
       folders.increment(error)) {
    const std::string folder = folders->path().filename().string();
    if (!folders->is_directory(error) || (!type.empty() && !IsTypeFolder(folder, type))) continue;
    scan(folders->path());
    // When there is no Damaged subfolder, the iterator's constructor sets an error and this scan
    // adds nothing.
    scan(folders->path() / kDamagedFolder);
  }
  return highest;
}

}  // namespace pellora
