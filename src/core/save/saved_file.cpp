#include "save/saved_file.hpp"

#include <algorithm>
#include <cerrno>

#include "save/conflicts.hpp"
#include "save/destination_naming.hpp"
#include "save/folder_creation.hpp"
#include "save/long_paths.hpp"

namespace pellora {

namespace {

bool MissingOrTooLong(int error) { return error == ENOENT || error == ENAMETOOLONG; }

void Unsaved(SaveState& state, UnsavedItem::Kind kind, const std::filesystem::path& path, std::string reason,
             UnsavedItem::Cause cause) {
  state.unsaved.push_back({kind, path, std::move(reason), cause, 0});
}

// A name left unwritten by an answer: "Skip" keeps the file already there; "Cancel" stops the run,
// which tells of itself.
void NotResolved(SaveState& state, const RunStop& stop, const std::filesystem::path& path) {
  if (!stop.Requested())
    Unsaved(state, UnsavedItem::Kind::kKept, path, "a file of this name is kept", UnsavedItem::Cause::kKept);
}

}  // namespace

int SavedFile::Open(const std::filesystem::path& path) {
  // A name or path this system cannot take is refused before it is tried.
  return PathTooLong(path) ? ENAMETOOLONG : file_.Create(path);
}

bool SavedFile::Create(const std::filesystem::path& path) {
  SaveState& state = run_.state;
  Ui& ui = run_.app.ui;
  state.skip = false;  // a Skip pressed between two files was meant for the one before
  auto target = ResolveFileName(state.naming, ui, run_.stop, path);
  if (!target) {
    NotResolved(state, run_.stop, path);
    return false;
  }
  int error = Open(*target);
  if (MissingOrTooLong(error)) {
    std::error_code made;
    if (!PathTooLong(target->parent_path())) std::filesystem::create_directories(target->parent_path(), made);
    // A folder that cannot be made for want of room is the full destination, not a long path.
    error = IsOutOfSpace(made.value()) ? made.value() : Open(*target);
  }
  if (MissingOrTooLong(error)) {
    const std::filesystem::path wanted = *target;
    const auto base = LongPathBase(state.naming, ui, state.destination_base, *target);
    const auto folder = base ? CreateFolder(state.naming, ui, state.destination_base,
                                            *base / NameThatFits(target->parent_path().filename().native()))
                             : std::nullopt;
    if (!folder) {
      Unsaved(state, UnsavedItem::Kind::kNotWritten, wanted, "path too long", UnsavedItem::Cause::kNameRefused);
      return false;
    }
    // Files of several long paths meet in one folder here: an earlier one is not overwritten
    // unasked.
    target = ResolveFileName(state.naming, ui, run_.stop, *folder / target->filename());
    if (!target) {
      NotResolved(state, run_.stop, *folder / wanted.filename());
      return false;
    }
    error = Open(*target);
  }
  if (IsOutOfSpace(error)) run_.OutOfSpace();
  if (error != 0) {
    // Moved for a long path and still too long, or any other refusal: the file is not there.
    const UnsavedItem::Cause cause = IsOutOfSpace(error)                        ? UnsavedItem::Cause::kNoSpace
                                     : error == ENAMETOOLONG || error == EINVAL ? UnsavedItem::Cause::kNameRefused
                                                                                : UnsavedItem::Cause::kWriteFailed;
    Unsaved(state, UnsavedItem::Kind::kNotWritten, *target,
            error == ENAMETOOLONG ? "path too long" : std::error_code(error, std::generic_category()).message(), cause);
    return false;
  }
  path_ = *target;
  written_ = 0;
  unreadable_ = 0;
  write_error_ = 0;
  report_ = state.report;
  direct_ = !report_;
  if (report_) {
    hash_ = ContentHash();
    runs_.clear();
    original_ = path.lexically_relative(state.destination_base).generic_string();
    if (original_.empty() || original_.starts_with("..")) original_ = path.filename().string();
  }
  ++state.counters.files_written;
  return true;
}

bool SavedFile::Write(std::span<const std::byte> bytes) {
  if (!file_.Write(bytes)) {
    write_error_ = file_.Error();
    if (IsOutOfSpace(file_.Error())) run_.OutOfSpace();
    return false;
  }
  if (report_) hash_.Add(bytes);
  written_ += bytes.size();
  run_.ShowFileBytes(written_);
  return !run_.Stopped() && !run_.state.skip.load(std::memory_order_relaxed);
}

DirectCopy SavedFile::CopyFrom(Source& device, std::uint64_t offset, std::uint64_t length) {
  const int source = direct_ ? device.PlainFileDescriptor() : -1;
  if (source < 0) return {};
  const std::uint64_t copied = file_.CopyFrom(source, offset, length);
  const int error = file_.Error();
  if (IsOutOfSpace(error)) {
    write_error_ = error;
    run_.OutOfSpace();
    return {.copied = copied, .go_on = false};
  }
  if (CopyUnsupported(error)) direct_ = false;
  // Any other failure (an unreadable stretch of the image) is met again by the reads that follow.
  if (copied > 0) {
    written_ += copied;
    run_.ShowFileBytes(written_);
  }
  return {.copied = copied, .go_on = !run_.Stopped() && !run_.state.skip.load(std::memory_order_relaxed)};
}

void SavedFile::From(std::uint64_t offset, std::uint64_t length) {
  AddReportedRun(runs_, {.file_offset = written_, .medium_offset = offset, .length = length});
}

void SavedFile::Close(bool complete, std::uint64_t size) {
  file_.Close();
  SaveState& state = run_.state;
  if (report_) {
    // Runs cover what reached the file: a copy that ended early told of bytes it did not write.
    for (ReportedRun& run : runs_)
      run.length = std::min(run.length, written_ > run.file_offset ? written_ - run.file_offset : 0);
    std::erase_if(runs_, [](const ReportedRun& run) { return run.length == 0; });
    state.reported.push_back({.written = path_,
                              .original_path = original_,
                              .size = written_,
                              .unreadable = unreadable_,
                              .complete = complete,
                              .md5 = hash_.Md5(),
                              .sha256 = hash_.Sha256(),
                              .runs = std::move(runs_),
                              .verdict = std::nullopt});
    runs_ = {};
  }
  SaveCounters& counters = state.counters;
  if (complete && unreadable_ == 0) {
    ++counters.files_saved;
  } else if (complete) {
    // Every readable byte is at its place and the file has its full length, but it is not the file
    // that was lost: it is named, never counted as saved, and the error log keeps its name.
    ++counters.files_damaged;
    UnsavedItem item{UnsavedItem::Kind::kDamaged, path_,
                     std::to_string(unreadable_) + " bytes unreadable, zeros in their place",
                     UnsavedItem::Cause::kUnreadable, unreadable_};
    run_.app.reporter.Record("Saving data...", "S", "8G",
                             "Saved with unreadable sectors: " + path_.string() + " - " + item.reason);
    state.unsaved.push_back(std::move(item));
  } else {
    ++counters.files_incomplete;
    const UnsavedItem::Cause cause = state.end == SaveEnd::kOutOfSpace || IsOutOfSpace(write_error_)
                                         ? UnsavedItem::Cause::kNoSpace
                                     : write_error_ != 0                          ? UnsavedItem::Cause::kWriteFailed
                                     : state.skip.load(std::memory_order_relaxed) ? UnsavedItem::Cause::kSkipped
                                     : run_.Stopped()                             ? UnsavedItem::Cause::kStopped
                                                                                  : UnsavedItem::Cause::kMediumEnded;
    UnsavedItem item{UnsavedItem::Kind::kIncomplete, path_,
                     std::to_string(written_) + " of " + std::to_string(size) + " bytes written", cause, unreadable_};
    if (cause == UnsavedItem::Cause::kMediumEnded)
      run_.app.reporter.Record(
          "Saving data...", "S", "8G",
          "Saved incomplete (the medium ended or went away): " + path_.string() + " - " + item.reason);
    state.unsaved.push_back(std::move(item));
  }
  state.skip = false;
}

}  // namespace pellora
