#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/recovery_report.hpp"
#include "storage/unreadable_areas.hpp"

namespace pellora {

// Where a save takes its selection from.
enum class SaveSource : std::uint16_t {
  kCheckedTree = 1,   // the folders ticked in the result tree
  kSelectedRows = 2,  // the rows selected in the file list
};

// The replace answer as it stands for the next conflict.
enum class ReplaceMode : std::uint32_t {
  kAsk = 0,           // none yet, or "Overwrite" for the last file only: ask again
  kSkipOne = 1,       // "Skip" for the last file only: ask again
  kOverwriteAll = 2,  // every later conflict is overwritten without asking
  kSkipAll = 3,       // every later conflict is skipped without asking (also after "Cancel")
  kRenameOne = 4,     // "Rename" for the last file only: ask again
  kRenameAll = 5,     // every later conflict gets a new name without asking
};

// The names of the destination: conflicts with existing files and paths that are too long.
struct NamingState {
  ReplaceMode replace = ReplaceMode::kAsk;
  bool long_path_for_all = false;  // "Do this for all next conflicts." was ticked
  bool ignore_all_long_paths = false;
  std::filesystem::path long_path_base;  // keeps its last value from one save to the next
  // Per clashing path, the "_zy_N" number its last new name took: numbers below it are taken, so
  // the next clash probes from there instead of from 0 (thousands of clashes of one name stay linear).
  std::unordered_map<std::string, std::uint64_t> new_name_numbers;
};

// The counters of one save run, shown in the saving window and in the summary.
struct SaveCounters {
  std::uint64_t files_selected = 0;
  std::uint64_t folders_selected = 0;
  std::uint64_t bytes_selected = 0;  // the sizes of the selected files, for the free-space check
  std::uint64_t files_done = 0;      // files handed to a file writer
  std::uint64_t files_saved = 0;     // files written whole (the summary's figure)
  std::uint64_t folders_saved = 0;   // folders made (and partly ticked folders passed through)
  std::uint64_t invalid_entries = 0;
  std::uint64_t files_written = 0;     // files created at the destination
  std::uint64_t files_incomplete = 0;  // of those, ended early by a skip, a stop, a full disk or a lost medium
  std::uint64_t files_damaged = 0;     // of those, at full length but with unreadable sectors as zeros
  std::uint64_t files_not_saved = 0;   // never created (named among the unsaved)
  std::uint64_t files_kept = 0;        // not written: an existing file of the name was kept
  // Files written at full length, by what a check of their content says (indexed by VerdictKind):
  // a photo whose picture breaks is damaged though every sector of it was read.
  std::array<std::uint64_t, 3> verdicts{};
};

// A selected file or folder that did not reach the destination whole.
struct UnsavedItem {
  enum class Kind {
    kIncomplete,  // created, but not every byte was written (Skip, Stop, a full disk, a medium that ended)
    kNotWritten,  // never created: a path still too long, a folder that could not be made, a failure
    kKept,        // not written because the destination already had that name and "Skip" kept it
    kDamaged,     // written at full length, but some sectors could not be read and are zeros
  };
  // Why, as a value a window or a script can tell apart.
  enum class Cause {
    kOther,
    kUnreadable,   // sectors of the medium could not be read
    kMediumEnded,  // the medium ended or went away before the file did
    kNoSpace,      // the destination is full
    kNameRefused,  // the destination refused the name or path (too long, not allowed)
    kSkipped,      // "Skip"
    kStopped,      // "Stop"
    kKept,         // an existing file of that name was kept
    kWriteFailed,  // the destination failed to take the bytes for another reason
    kChainBroken,  // its cluster chain runs back into itself: what follows the loop is not known
  };
  Kind kind = Kind::kNotWritten;
  // Where it was to go; an incomplete file is not left under its name: this is where it went (its
  // name with " (incomplete)"), or empty when nothing of it was kept.
  std::filesystem::path path;
  std::string reason;  // "path too long", "No space left on device", "1024 of 4096 bytes written" ...
  Cause cause = Cause::kOther;
  std::uint64_t unreadable_bytes = 0;  // kDamaged: bytes that are zeros for want of a readable sector
};

// How the last save run ended.
enum class SaveEnd {
  kNone,          // none has run, or one is running
  kRefused,       // a check before counting refused it (its message was shown)
  kCountStopped,  // stopped while counting: nothing was written
  kCompleted,
  kStopped,     // stopped by the person or by "Cancel" in the replace window
  kOutOfSpace,  // the destination took no more
  kNoRoom,      // the selection does not fit the destination and the person chose another folder
};

// The process-wide state of saving; one save run at a time.
struct SaveState {
  std::filesystem::path destination_base;  // chosen in the destination window; stays for later saves
  SaveSource source = SaveSource::kCheckedTree;
  // Set by "Skip": ends the file being written, and is cleared when that file is closed.
  std::atomic<bool> skip{false};
  SaveEnd end = SaveEnd::kNone;
  SaveCounters counters;
  std::vector<UnsavedItem> unsaved;  // in the order met
  UnreadableSummary unreadable;      // what the run could not read from the medium
  NamingState naming;
  // "Keep the original dates of files and folders": saved files and folders take the times their
  // entries recorded instead of the time of saving. Off unless asked for; set before a save starts
  // (the destination window's box, --keep-dates) and kept for later saves, as the destination is.
  bool keep_dates = false;
  // A report of the run was asked for: each file written is told here (its digests taken while it
  // is written, its runs on the medium), in the order written.
  bool report = false;
  std::vector<ReportedFile> reported;
};

// Selected files that no writer reached: the run ended (a stop) before them.
inline std::uint64_t FilesNotReached(const SaveCounters& c) {
  const std::uint64_t accounted =
      c.files_saved + c.files_damaged + c.files_incomplete + c.files_not_saved + c.files_kept + c.invalid_entries;
  return c.files_selected > accounted ? c.files_selected - accounted : 0;
}

// Names a file that did not reach the destination whole and counts it by its kind.
inline void AddUnsaved(SaveState& state, UnsavedItem item) {
  SaveCounters& c = state.counters;
  switch (item.kind) {
    case UnsavedItem::Kind::kIncomplete:
      ++c.files_incomplete;
      break;
    case UnsavedItem::Kind::kNotWritten:
      ++c.files_not_saved;
      break;
    case UnsavedItem::Kind::kKept:
      ++c.files_kept;
      break;
    case UnsavedItem::Kind::kDamaged:
      ++c.files_damaged;
      break;
  }
  state.unsaved.push_back(std::move(item));
}

// True when the run ended and every selected file was written whole (a conflict the person chose to
// skip keeps the file already there and does not count against it), and something was saved: only
// then was the save a success.
inline bool EverythingWritten(const SaveState& state) {
  if (state.end != SaveEnd::kCompleted) return false;
  for (const UnsavedItem& item : state.unsaved)
    if (item.kind != UnsavedItem::Kind::kKept) return false;  // a damaged file is no clean save either
  const SaveCounters& c = state.counters;
  // Sectors that could not be read (a folder's own clusters) may hide files never counted.
  if (FilesNotReached(c) > 0 || !state.unreadable.Empty()) return false;
  return c.files_saved + c.folders_saved > 0;
}

}  // namespace pellora
