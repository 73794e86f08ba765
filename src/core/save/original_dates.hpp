#pragma once
// Keeping the original dates of saved files and folders ("--keep-dates", the save window's box).

#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include "common/file_times.hpp"

namespace pellora {

// The dates one save run keeps, when it keeps them: a file's as soon as it is written and closed; a
// folder's once the run has written everything into it, since every file made in a folder changes
// the folder's time. Whatever the system refuses is left at the time of saving.
class OriginalDates {
 public:
  explicit OriginalDates(bool keep) : keep_(keep) {}

  bool Kept() const { return keep_; }
  void File(const std::filesystem::path& path, std::optional<RecordedTime> time) const;
  void Folder(const std::filesystem::path& path, std::optional<RecordedTime> time);
  // At the end of the run (also a stopped one): the folders' dates.
  void ApplyToFolders();

 private:
  bool keep_ = false;
  std::vector<std::pair<std::filesystem::path, RecordedTime>> folders_;
};

}  // namespace pellora
