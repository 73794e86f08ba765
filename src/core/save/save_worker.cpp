/*
 * Runs a save from start to finish and builds the texts shown around it. RunSave resets app.save,
 * then counts the selection. It checks the counted bytes against the destination's free space,
 * then saves either the selected rows or the checked tree. Afterwards it sets the folder dates,
 * ends the sector run, settles how the run ended, and shows the totals, counts, unsaved items and
 * unreadable areas. The text helpers only format the counters and items they are given.
 */
#include "save/save_worker.hpp"

#include <sys/statvfs.h>

#include <optional>

#include "common/shell_open.hpp"
#include "save/checked_tree_saving.hpp"
#include "save/save_run.hpp"
#include "save/selected_rows_saving.hpp"
#include "save/selection_count.hpp"
#include "storage/size_text.hpp"

namespace pellora {

std::string SelectedTotalsText(std::uint64_t files, std::uint64_t folders) {
  return "( Total selected recovered data to be saved : " + std::to_string(files) + " Files, " +
         std::to_string(folders) + " Folders )";
}

std::string SavedTotalsText(std::uint64_t files, std::uint64_t folders) {
  return "( recovered saved data : " + std::to_string(files) + " Files, " + std::to_string(folders) + " Folders )";
}

std::string UnsavedText(const UnsavedItem& item) {
  const char* what = item.kind == UnsavedItem::Kind::kIncomplete ? "incomplete"
                     : item.kind == UnsavedItem::Kind::kDamaged  ? "damaged"
                                                                 : "not saved";
  return "( " + std::string(what) + " : " + item.path.string() + " - " + item.reason + " )";
}

std::string SaveCountsText(const SaveState& state) {
  const SaveCounters& c = state.counters;
  // not_saved adds the files named as not saved, the ones FilesNotReached gives, and the invalid
  // entries; for example 30, 1 and 1 give "Not saved: 32".
  const std::uint64_t not_reached = FilesNotReached(c);
  const std::uint64_t not_saved = c.files_not_saved + not_reached + c.invalid_entries;
  std::string text = "Saved whole: " + std::to_string(c.files_saved) + " of " + std::to_string(c.files_selected) +
                     " files, " + std::to_string(c.folders_saved) + " of " + std::to_string(c.folders_selected) +
                     " folders. Damaged: " + std::to_string(c.files_damaged) +
                     ". Incomplete: " + std::to_string(c.files_incomplete) +
                     ". Not saved: " + std::to_string(not_saved);
  if (not_reached > 0)
    text += " (" + std::to_string(not_reached) + " not reached: " +
            (state.end == SaveEnd::kStopped ? "the save was stopped" : "the save ended before them") + ")";
  text += ".";
  if (c.files_kept > 0) text += " Kept as they were in the destination: " + std::to_string(c.files_kept) + ".";
  // Where a check spoke of any file written: what it said of each.
  const auto verdicts = [&c](VerdictKind kind) {
    return std::to_string(c.verdicts[static_cast<std::size_t>(kind)]) + " " + std::string(VerdictWord(kind));
  };
  // The Checked part appears only when some check said whole or damaged; unchecked counts alone
  // add nothing to the text.
  if (c.verdicts[static_cast<std::size_t>(VerdictKind::kWhole)] +
          c.verdicts[static_cast<std::size_t>(VerdictKind::kDamaged)] >
      0)
    text += " Checked: " + verdicts(VerdictKind::kWhole) + ", " + verdicts(VerdictKind::kDamaged) + ", " +
            verdicts(VerdictKind::kUnchecked) + ".";
  return text;
}

std::string NoRoomQuestion(std::uint64_t free_bytes, std::uint64_t needed_bytes) {
  return "The destination has " + SizeText(free_bytes) + " free, but the selected files take " +
         SizeText(needed_bytes) +
         ": not all of them will fit.\n\nDo you want to save there anyway? Choose No to choose another folder.";
}

namespace {

std::optional<std::uint64_t> FreeBytes(const std::filesystem::path& folder) {
  struct statvfs info {};
  // When statvfs cannot read the destination there is no figure, and RunSave then skips the room
  // check.
  if (::statvfs(folder.c_str(), &info) != 0) return std::nullopt;
  // f_bavail counts the blocks free to an unprivileged user, in units of f_frsize; for example,
  // 1000 blocks of 4096 bytes give 4096000 bytes.
  return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}

}  // namespace

void RunSave(AppState& app, const SaveRequest& request, std::stop_token stop) {
  SaveState& state = app.save;
  state.source = request.source;
  // Everything the previous run left in app.save is cleared before counting, so the counters,
  // unsaved names and unreadable areas describe this run only.
  state.counters = {};
  state.unsaved.clear();
  state.end = SaveEnd::kNone;
  state.skip = false;
  state.unreadable = {};
  UnreadableAreas unreadable;
  const UnreadableTally tally(unreadable);
  SaveRun run(app, state, true, std::move(stop));

  app.reporter.Guarded("Calculating size of selected data to be saved...", "S", "8A1",
                       [&] { CountSelection(run, request.source, request.rows); });
  // A stop while counting returns before anything is written, but the sector run is still ended,
  // as on every other path out.
  if (run.Stopped()) {
    app.sectors.EndRun();
    state.end = SaveEnd::kCountStopped;
    return;
  }
  app.ui.ShowText(UiText::kSaveTotals,
                  SelectedTotalsText(state.counters.files_selected, state.counters.folders_selected));
  // Known before the first byte: a selection that cannot fit is said now, not at the full disk.
  if (const auto free = FreeBytes(state.destination_base);
      free && *free < state.counters.bytes_selected &&
      !app.ui.AskYesNo(NoRoomQuestion(*free, state.counters.bytes_selected), false)) {
    // Answering No ends the run as kNoRoom; answering Yes, or a free space that could not be read,
    // goes on to saving.
    app.sectors.EndRun();
    state.end = SaveEnd::kNoRoom;
    return;
  }

  // What the person answered in the replace and long-path windows holds for one run only.
  state.naming.replace = ReplaceMode::kAsk;
  state.naming.long_path_for_all = false;
  state.naming.ignore_all_long_paths = false;
  app.reporter.Guarded("Saving recovered data...", "S", "8TH", [&] {
    // kSelectedRows saves the file list's rows; every other source saves the checked tree.
    if (request.source == SaveSource::kSelectedRows) {
      SaveSelectedRows(run, request.rows);
    } else {
      SaveCheckedTree(run);
    }
  });
  // Runs once the guarded save has returned, whether it finished or was stopped, so folders still
  // get their dates after a stop.
  run.dates.ApplyToFolders();
  app.sectors.EndRun();
  // A full destination keeps kOutOfSpace even if a stop also came; otherwise a stop gives kStopped
  // and anything else kCompleted.
  if (state.end != SaveEnd::kOutOfSpace) state.end = run.Stopped() ? SaveEnd::kStopped : SaveEnd::kCompleted;
  state.skip = false;
  // The unreadable areas are summarized against the current device path, recorded in the
  // reporter's log, and shown last when there are any.
  state.unreadable = unreadable.Summary(app.current_device_path);
  RecordUnreadable(app.reporter, "Saving recovered data...", "S", "8TH", state.unreadable);
  app.ui.ShowText(UiText::kSaveTotals, SavedTotalsText(state.counters.files_saved, state.counters.folders_saved));
  app.ui.ShowText(UiText::kSaveTotals, SaveCountsText(state));
  // Each item named as not saved gets its own line after the counts.
  for (const UnsavedItem& item : state.unsaved) app.ui.ShowText(UiText::kSaveTotals, UnsavedText(item));
  if (!state.unreadable.Empty()) app.ui.ShowText(UiText::kSaveTotals, state.unreadable.Text());
  // "saved successfully" only when it is true: not after a full destination (its message has said
  // what happened), a stop, or files that did not reach the destination whole.
  if (!EverythingWritten(state)) return;
  // The destination base is opened only when the completion window is confirmed with its
  // open-folder choice.
  const SaveCompletedAnswer answer = app.ui.ShowSaveCompleted(kSaveCompletedText);
  if (answer.ok && answer.open_folder) ShellOpen(app.ui, state.destination_base.string(), false, app.launcher);
}

}  // namespace pellora
