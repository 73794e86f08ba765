// The result tree of a Basic or Deep Search, printed or as JSON, and saving it.

#include "result_output.hpp"

#include "run_report.hpp"

#include <filesystem>
#include <iostream>

#include "found/fat_volumes.hpp"
#include "interrupt_watcher.hpp"
#include "json_stream.hpp"
#include "model/date_time_format.hpp"
#include "recoverylog/log_session.hpp"
#include "save/start_save.hpp"
#include "search/content_verdicts.hpp"
#include "search/file_list_filler.hpp"
#include "storage/size_text.hpp"
#include "terminal_text.hpp"
#include "verdict_json.hpp"

namespace pellora::cli {

namespace {

// Walks the result tree of a search depth first, either drawing it as a text tree or streaming it
// as JSON folder by folder, taking each folder's file rows from a FileLister. Rows are listed only
// when their folder is written, and after its subfolders, so at most one folder's rows are held at
// a time. SaveResults turns the save options into a SaveRequest, sets the answers to save
// questions, runs the save with a Ctrl-C watcher and can write a report; SaveJson then turns the
// save state into JSON.
struct FolderView {
  std::string name;
  std::uint64_t self = 0;
  std::uint64_t parent = 0;
  bool deleted = false;
  std::string date;
  std::string time;
};

bool OnNtfs(const AppState& app) { return app.volumes && app.volumes->Working().ParamsFileSystemName.Ntfs(); }

FolderView ViewOf(const AppState& app, ItemId item) {
  const FolderNode* node = app.results.nodes.ByItem(item);
  // An item with no folder node shows its tree title, zero sector values and no date.
  if (node == nullptr) return {app.results.tree.Title(item), 0, 0, false, "", ""};
  // NTFS folders carry the creation time of their name; FAT folders a date and a time word.
  if (OnNtfs(app) && node->self != kMiscellaneousSelf) {
    DateTimeText when = FormatFileTime(node->date);
    return {node->name, node->self, node->parent, node->deleted, std::move(when.date), std::move(when.time)};
  }
  return {node->name,
          node->self,
          node->parent,
          node->deleted,
          FormatFatDate(static_cast<std::uint16_t>(node->date)),
          FormatFatTime(static_cast<std::uint16_t>(node->time))};
}

// A file row with its verdict (a row is small: it is written whole).
void WriteFile(JsonStream& out, const FileListRow& file, bool ntfs) {
  // A row with no verdict gets the JSON of a default Verdict; its key for `self` depends on the
  // file system.
  nlohmann::json row = VerdictJson(file.verdict.value_or(Verdict{}));
  row["date"] = file.date;
  row["deleted"] = file.deleted;
  row[ntfs ? "record_sector" : "first_cluster"] = file.self;
  row["name"] = file.name;
  row["short_name"] = file.short_name;
  row["size"] = file.size;
  row["time"] = file.time;
  row["type"] = file.type;
  out.Value(row);
}

// A folder with its branch, written as it is listed: a folder's file rows are gone once written.
void WriteFolder(JsonStream& out, AppState& app, ItemId item, const FileLister& list_files) {
  const FolderView view = ViewOf(app, item);
  out.BeginObject();
  // Keys are written in alphabetical order, the order nlohmann::json gives the file rows.
  out.Key("children").BeginArray();
  // Subfolders are written before this folder's files are listed; recursion depth equals tree
  // depth.
  for (ItemId child : app.results.tree.Children(item)) WriteFolder(out, app, child, list_files);
  out.EndArray();
  out.Key("date").String(view.date);
  out.Key("deleted").Bool(view.deleted);
  out.Key("files").BeginArray();
  const std::vector<FileListRow> files = list_files(item);
  const bool ntfs = OnNtfs(app);
  for (const FileListRow& file : files) WriteFile(out, file, ntfs);
  out.EndArray();
  out.Key("name").String(view.name);
  out.Key("parent").Number(view.parent);
  out.Key("self").Number(view.self);
  out.Key("time").String(view.time);
  out.EndObject();
}

// "  [whole]", "  [damaged, 40 % checked]" after a file a check spoke of.
std::string VerdictNote(const FileListRow& file) {
  if (!file.verdict || file.verdict->kind == VerdictKind::kUnchecked) return {};
  return "  [" + VerdictText(*file.verdict) + "]";
}

// One branch as `tree` draws it: folders first, then the folder's files.
void PrintFolder(AppState& app, ItemId item, const std::string& indent, const FileLister& list_files) {
  const auto& children = app.results.tree.Children(item);
  const std::vector<FileListRow> files = list_files(item);
  // Folders and files share one count so the closing "└── " goes to the last entry of either kind:
  // with 2 folders and 1 file, the file gets it.
  const std::size_t total = children.size() + files.size();
  std::size_t index = 0;
  for (ItemId child : children) {
    const bool last = ++index == total;
    const FolderView view = ViewOf(app, child);
    std::cout << indent << (last ? "└── " : "├── ") << TerminalText(view.name) << "/"
              << (view.deleted ? "  [deleted]" : "") << '\n';
    // Below a last entry the indent is blank; otherwise it carries the "│" line down past the
    // entry's branch.
    PrintFolder(app, child, indent + (last ? "    " : "│   "), list_files);
  }
  for (const FileListRow& file : files) {
    const bool last = ++index == total;
    std::cout << indent << (last ? "└── " : "├── ") << TerminalText(file.name) << "  (" << TerminalText(file.type)
              << ", " << file.size << " bytes, " << file.date << ' ' << file.time << ')'
              << (file.deleted ? "  [deleted]" : "") << VerdictNote(file) << '\n';
  }
}

// The folder of the result tree at a path of titles below "Root" ("DCIM/100PELLO"; "" is Root).
ItemId FolderAt(const ResultTree& tree, std::string_view path) {
  // Starts at the root; empty segments are skipped, so "DCIM//100PELLO/" resolves like
  // "DCIM/100PELLO". When siblings share a title the last one wins, and an unknown title ends the
  // walk with kNoItem.
  ItemId item = tree.FirstItem();
  std::size_t at = 0;
  while (item != kNoItem && at < path.size()) {
    std::size_t end = path.find('/', at);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view title = path.substr(at, end - at);
    at = end + 1;
    if (title.empty()) continue;
    ItemId found = kNoItem;
    for (ItemId child : tree.Children(item))
      if (tree.Title(child) == title) found = child;
    item = found;
  }
  if (item == kNoItem) throw CliError("The result tree has no folder \"" + std::string(path) + "\".");
  return item;
}

ReplaceChoice ConflictChoice(std::string_view answer) {
  if (answer == "overwrite") return ReplaceChoice::kOverwrite;
  if (answer == "skip") return ReplaceChoice::kSkip;
  if (answer == "cancel") return ReplaceChoice::kCancel;
  // Any other answer means rename.
  return ReplaceChoice::kRename;
}

LongPathAnswer LongPathPolicy(const std::string& answer) {
  if (answer == "ignore") return {.choice = LongPathChoice::kIgnore, .for_all = true, .folder = {}};
  if (answer == "misc") return {.choice = LongPathChoice::kMoveToMiscellaneous, .for_all = true, .folder = {}};
  // Any other answer is taken as a folder, made absolute against the current directory and
  // normalised.
  return {.choice = LongPathChoice::kBrowse,
          .for_all = true,
          .folder = std::filesystem::absolute(answer).lexically_normal().string()};
}

// What --all, --select and --select-file choose: folders ticked in the tree (everything when none
// is named), or rows of the file lists of their folders.
SaveRequest SaveSelection(AppState& app, const SaveOptions& options, const FileLister& files) {
  SaveRequest request;
  request.destination = *options.save;
  ResultTree& tree = app.results.tree;
  // An empty tree gives a request with only a destination, so nothing is selected.
  if (tree.Empty()) return request;
  // --select-file takes precedence: --select is ignored when both are given.
  if (!options.select_files.empty()) {
    request.source = SaveSource::kSelectedRows;
    for (const std::string& path : options.select_files) {
      // "DCIM/100PELLO/IMG_0001.JPG" splits at the last slash into folder "DCIM/100PELLO" and name
      // "IMG_0001.JPG"; a bare name is looked up in Root.
      const std::size_t slash = path.rfind('/');
      const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
      const ItemId folder = FolderAt(tree, slash == std::string::npos ? "" : std::string_view(path).substr(0, slash));
      const std::size_t before = request.rows.size();
      for (FileListRow& row : files(folder))
        if (row.name == name) request.rows.push_back(std::move(row));
      if (request.rows.size() == before) throw CliError("The result tree has no file \"" + path + "\".");
    }
  } else if (options.select.empty()) {
    // With no folder named, ticking the root selects the whole tree.
    tree.SetChecked(tree.FirstItem(), true);
  } else {
    for (const std::string& path : options.select) tree.SetChecked(FolderAt(tree, path), true);
  }
  return request;
}

const char* SaveEndName(SaveEnd end) {
  switch (end) {
    case SaveEnd::kNone:
      return "none";
    case SaveEnd::kRefused:
      return "refused";
    case SaveEnd::kCountStopped:
      return "count stopped";
    case SaveEnd::kCompleted:
      return "completed";
    case SaveEnd::kStopped:
      return "stopped";
    case SaveEnd::kOutOfSpace:
      return "out of space";
    case SaveEnd::kNoRoom:
      return "no room";
  }
  // Reached only for a value outside the listed enumerators.
  return "none";
}

const char* CauseName(UnsavedItem::Cause cause) {
  switch (cause) {
    case UnsavedItem::Cause::kUnreadable:
      return "unreadable";
    case UnsavedItem::Cause::kMediumEnded:
      return "medium ended";
    case UnsavedItem::Cause::kNoSpace:
      return "no space";
    case UnsavedItem::Cause::kNameRefused:
      return "name refused";
    case UnsavedItem::Cause::kSkipped:
      return "skipped";
    case UnsavedItem::Cause::kStopped:
      return "stopped";
    case UnsavedItem::Cause::kKept:
      return "kept";
    case UnsavedItem::Cause::kWriteFailed:
      return "write failed";
    case UnsavedItem::Cause::kChainBroken:
      return "chain broken";
    case UnsavedItem::Cause::kOther:
      break;
  }
  return "other";
}

}  // namespace

nlohmann::json UnreadableJson(const UnreadableSummary& unreadable) {
  return {{"bytes", unreadable.Bytes()}, {"areas", unreadable.areas.size()}, {"text", unreadable.Text()}};
}

nlohmann::json SaveJson(const AppState& app) {
  const SaveState& state = app.save;
  const SaveCounters& c = state.counters;
  // The completion message appears only when every selected file was written whole; otherwise it
  // is null.
  const bool shown = EverythingWritten(state);
  nlohmann::json unsaved = nlohmann::json::array();
  for (const UnsavedItem& item : state.unsaved)
    unsaved.push_back({{"path", item.path.string()},
                       {"state", item.kind == UnsavedItem::Kind::kIncomplete ? "incomplete"
                                 : item.kind == UnsavedItem::Kind::kKept     ? "kept"
                                 : item.kind == UnsavedItem::Kind::kDamaged  ? "damaged"
                                                                             : "not written"},
                       {"reason", item.reason},
                       {"cause", CauseName(item.cause)},
                       {"unreadable_bytes", item.unreadable_bytes}});
  return {{"destination", state.destination_base.string()},
          {"end", SaveEndName(state.end)},
          {"message", shown ? nlohmann::json(kSaveCompletedText) : nlohmann::json()},
          {"files_selected", c.files_selected},
          {"folders_selected", c.folders_selected},
          {"files_done", c.files_done},
          {"files_saved", c.files_saved},
          {"folders_saved", c.folders_saved},
          {"files_written", c.files_written},
          {"files_incomplete", c.files_incomplete},
          {"files_damaged", c.files_damaged},
          {"files_not_saved", c.files_not_saved},
          {"files_not_reached", FilesNotReached(c)},
          {"files_kept", c.files_kept},
          {"verdicts",
           {{"whole", c.verdicts[static_cast<std::size_t>(VerdictKind::kWhole)]},
            {"damaged", c.verdicts[static_cast<std::size_t>(VerdictKind::kDamaged)]},
            {"unchecked", c.verdicts[static_cast<std::size_t>(VerdictKind::kUnchecked)]}}},
          {"bytes_selected", c.bytes_selected},
          {"invalid_entries", c.invalid_entries},
          {"counts", SaveCountsText(state)},
          {"unreadable", UnreadableJson(state.unreadable)},
          {"unsaved", std::move(unsaved)}};
}

FileLister ResultFiles(AppState& app) {
  // The lister holds `app` by reference and must not be called after it is gone; each call lists
  // the folder's rows afresh and checks them.
  return [&app](ItemId item) {
    std::vector<FileListRow> rows = FileLines(app, item);
    CheckAllRows(app, rows);
    return rows;
  };
}

bool SaveResults(CliContext& context, const SaveOptions& options, const FileLister& files) {
  AppState& app = context.app;
  // Answers are set before the save starts, so each conflict or long-path question during the save
  // gets them without asking.
  if (options.on_conflict) context.ui.SetConflictAnswer(ConflictChoice(*options.on_conflict));
  if (options.on_long_path) context.ui.SetLongPathAnswer(LongPathPolicy(*options.on_long_path));
  app.save.keep_dates = options.keep_dates;
  app.save.report = options.report.has_value();
  // Cleared so the report only holds files written by this save.
  app.save.reported.clear();
  std::optional<RecoveryReport> report;
  if (options.report) report = StartReport(context, app.current_device_path);
  SaveRequest request = SaveSelection(app, options, files);
  const bool started = StartSave(app, std::move(request));
  if (started) {
    // The watcher lives until the save has been joined and progress finished, so Ctrl-C asks
    // whether to stop for the whole save.
    InterruptWatcher watcher(context.ui, std::string(kStopSavingQuestion), [&app] { app.saving.RequestStop(); });
    app.saving.Join();
    context.ui.FinishProgress();
  }
  // Without a terminal the question had its default answer, No: say what that did.
  if (started && app.save.end == SaveEnd::kNoRoom)
    app.ui.ShowMessage("The selected files (" + SizeText(app.save.counters.bytes_selected) +
                       ") do not fit the free space of the destination: nothing was saved. Choose another "
                       "folder, or give --yes to save what fits.");
  bool reported = true;
  if (report) {
    // The written files move into the report and the state's list is cleared again.
    report->files = std::move(app.save.reported);
    app.save.reported.clear();
    reported = FinishReport(*report, *options.report, SaveOutcomeText(app.save));
  }
  // A save that never started, left any file unwritten or incomplete, or whose report failed to
  // write gives false.
  return started && EverythingWritten(app.save) && reported;
}

void PrintResultTree(AppState& app, const FileLister& files) {
  const ResultTree& tree = app.results.tree;
  // An empty tree prints nothing, not even a root line.
  if (tree.Empty()) return;
  std::cout << TerminalText(tree.Title(tree.FirstItem())) << '\n';
  PrintFolder(app, tree.FirstItem(), "", files);
}

void PrintResultDocument(AppState& app, const FileLister& files, const nlohmann::json& members) {
  JsonStream out(std::cout);
  // The members come first; "root" is streamed after them.
  out.ObjectWith(members, "root", [&] {
    const ResultTree& tree = app.results.tree;
    if (tree.Empty())
      out.Value(nullptr);
    else
      WriteFolder(out, app, tree.FirstItem(), files);
  });
  out.Finish();
}

bool WriteLogOut(CliContext& context, const std::optional<std::string>& log_out) {
  if (!log_out) return true;
  // SaveLogAllowed is checked first; when it refuses, no file is written.
  return SaveLogAllowed(context.app) && SaveRecoveryLog(context.app, *log_out);
}

nlohmann::json PartitionsJson(const AppState& app) {
  nlohmann::json rows = nlohmann::json::array();
  // No volumes or volumes of another file system give an empty array; dynamic_cast of a null
  // pointer is null.
  const auto* fat = dynamic_cast<const FatFoundVolumes*>(app.volumes.get());
  if (fat == nullptr) return rows;
  for (const FoundPartition& partition : fat->Partitions()) {
    const FoundBootSector& b = partition.boot;
    rows.push_back({{"file_system", b.file_system},
                    {"boot_sector", b.sector},
                    {"sectors_per_cluster", b.sectors_per_cluster},
                    {"cluster0_start", b.cluster0_start},
                    {"sectors_per_fat", b.sectors_per_fat},
                    {"first_fat", b.first_fat},
                    {"second_fat", b.second_fat},
                    {"fat_searched", partition.fat_searched}});
  }
  return rows;
}

}  // namespace pellora::cli
