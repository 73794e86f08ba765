/*
 * Holds folder dates until ApplyToFolders but sets each file's date at once, since writing into a
 * folder changes its time.
 */
#include "save/original_dates.hpp"

namespace pellora {

void OriginalDates::File(const std::filesystem::path& path, std::optional<RecordedTime> time) const {
  if (keep_ && time && !path.empty()) SetModificationTime(path, *time);
}

void OriginalDates::Folder(const std::filesystem::path& path, std::optional<RecordedTime> time) {
  if (keep_ && time) folders_.emplace_back(path, *time);
}

void OriginalDates::ApplyToFolders() {
  for (const auto& [path, time] : folders_) SetModificationTime(path, time);
  // Cleared so that a second call sets nothing again.
  folders_.clear();
}

}  // namespace pellora
