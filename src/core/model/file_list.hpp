#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/date_time_format.hpp"
#include "model/found_ref.hpp"
#include "model/recovered_results.hpp"
#include "model/verdict.hpp"

namespace pellora {

// One line of the file list shown for a selected folder: its child folders first, then its files.
struct FileListRow {
  std::string name;
  std::string type;  // "FOLDER" or the description of the file's extension
  std::uint64_t size = 0;
  std::string date;  // display forms
  std::string time;
  std::uint64_t self = 0;      // shown: first cluster (FAT, exFAT) or FILE record sector (NTFS)
  std::uint64_t parent = 0;    // shown: parent's first cluster / MFT record
  ItemId tree_item = kNoItem;  // folder lines: the folder's item
  std::string short_name;      // the 8.3 name (FAT)
  bool deleted = false;
  bool folder = false;
  // Where the file (or the folder) lies on its volume: what saving and opening a line read.
  FoundRef ref;
  // When the entry says the file was last written (FAT, exFAT); what a save that keeps dates gives it.
  std::optional<RecordedTime> modified;
  // Taken from an index entry (Deep Search on NTFS): saved only where no file of its name is yet.
  bool only_if_new = false;
  // What a check of its content proved, once one ran (a photo is decoded after it is listed).
  std::optional<Verdict> verdict;

  bool IsFolder() const { return folder; }
  // The "Size" column: decimal bytes for files, empty for folders.
  std::string SizeText() const { return IsFolder() ? std::string() : std::to_string(size); }
};

// The folder lines of a selected folder (its item and Self; the "Root" item has Self 0): every
// child folder placed under it whose parent it is.
std::vector<FileListRow> FolderLines(const RecoveredResults& results, ItemId item, std::uint64_t self);

}  // namespace pellora
