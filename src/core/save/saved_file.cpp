#include "save/saved_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "rebuild/jpeg_check.hpp"

#include "save/conflicts.hpp"
#include "save/destination_naming.hpp"
#include "save/folder_creation.hpp"
#include "save/long_paths.hpp"

namespace pellora {

namespace {

// The decode of a photo as it was written, read back from the destination (where it was just
// written, so mostly from memory); unchecked when it cannot be opened.
Verdict CheckWrittenPhoto(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  struct stat info {};
  const std::uint64_t size = ::fstat(fd, &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
  std::vector<std::byte> buffer(std::size_t{1} << 16);
  const JpegReader read = [&](std::uint64_t offset) -> std::span<const std::byte> {
    const ssize_t got = ::pread(fd, buffer.data(), buffer.size(), static_cast<off_t>(offset));
    return got > 0 ? std::span<const std::byte>(buffer.data(), static_cast<std::size_t>(got))
                   : std::span<const std::byte>();
  };
  const JpegCheck check = CheckJpeg(read);
  ::close(fd);
  return JpegVerdict(check, size);
}

bool MissingOrTooLong(int error) { return error == ENOENT || error == ENAMETOOLONG; }

void Unsaved(SaveState& state, UnsavedItem::Kind kind, const std::filesystem::path& path, std::string reason,
             UnsavedItem::Cause cause) {
  AddUnsaved(state, {kind, path, std::move(reason), cause, 0});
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
  // Once the destination is full, every file still selected is named, none is tried.
  if (run_.DestinationFull()) {
    Unsaved(state, UnsavedItem::Kind::kNotWritten, path, "not written: the destination is full",
            UnsavedItem::Cause::kNoSpace);
    return false;
  }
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
  run_.ShowFileBytes(file_.Size());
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
  if (copied > 0) run_.ShowFileBytes(file_.Size());
  return {.copied = copied, .go_on = !run_.Stopped() && !run_.state.skip.load(std::memory_order_relaxed)};
}

void SavedFile::From(std::uint64_t offset, std::uint64_t length) {
  AddReportedRun(runs_, {.file_offset = file_.Size(), .medium_offset = offset, .length = length});
}

void SavedFile::Close(CopyEnd end, std::uint64_t size) {
  SaveState& state = run_.state;
  const std::uint64_t written = file_.Size();
  // A failure told only at close (a deferred write) leaves the file short of what it was handed.
  if (const int closed = file_.Close(); closed != 0 && end == CopyEnd::kComplete) {
    write_error_ = closed;
    if (IsOutOfSpace(closed)) run_.OutOfSpace();
    end = CopyEnd::kReadFailed;
  }
  const bool complete = end == CopyEnd::kComplete;
  if (complete) Check();
  if (complete && unreadable_ == 0) {
    ++state.counters.files_saved;
  } else if (complete) {
    // Every readable byte is at its place and the file has its full length, but it is not the file
    // that was lost: it is named, never counted as saved, and the error log keeps its name.
    UnsavedItem item{UnsavedItem::Kind::kDamaged, path_,
                     std::to_string(unreadable_) + " bytes unreadable, zeros in their place",
                     UnsavedItem::Cause::kUnreadable, unreadable_};
    run_.app.reporter.Record("Saving data...", "S", "8G",
                             "Saved with unreadable sectors: " + path_.string() + " - " + item.reason);
    AddUnsaved(state, std::move(item));
  } else {
    const UnsavedItem::Cause cause = state.end == SaveEnd::kOutOfSpace || IsOutOfSpace(write_error_)
                                         ? UnsavedItem::Cause::kNoSpace
                                     : write_error_ != 0                          ? UnsavedItem::Cause::kWriteFailed
                                     : end == CopyEnd::kShort                     ? UnsavedItem::Cause::kChainBroken
                                     : state.skip.load(std::memory_order_relaxed) ? UnsavedItem::Cause::kSkipped
                                     : run_.Stopped()                             ? UnsavedItem::Cause::kStopped
                                                                                  : UnsavedItem::Cause::kMediumEnded;
    const std::filesystem::path named = path_;
    path_ = SetAsideCutFile(named, written);
    std::string reason = std::to_string(written) + " of " + std::to_string(size) + " bytes written";
    if (cause == UnsavedItem::Cause::kChainBroken) reason += "; its cluster chain runs back into itself";
    reason += path_.empty() ? "; nothing of it was kept" : "; kept as \"" + path_.filename().string() + "\"";
    UnsavedItem item{UnsavedItem::Kind::kIncomplete, path_.empty() ? named : path_, std::move(reason), cause,
                     unreadable_};
    if (cause == UnsavedItem::Cause::kMediumEnded || cause == UnsavedItem::Cause::kChainBroken)
      run_.app.reporter.Record("Saving data...", "S", "8G",
                               std::string(cause == UnsavedItem::Cause::kChainBroken
                                               ? "Saved incomplete (its cluster chain loops): "
                                               : "Saved incomplete (the medium ended or went away): ") +
                                   named.string() + " - " + item.reason);
    AddUnsaved(state, std::move(item));
  }
  if (report_) Report(complete);
  state.skip = false;
}

void SavedFile::Check() {
  if (photo_) {
    // A check of the bytes copied holds only where every sector of them was read.
    verdict_ = known_.kind != VerdictKind::kUnchecked && unreadable_ == 0 ? known_ : CheckWrittenPhoto(path_);
    if (verdict_.kind == VerdictKind::kDamaged)
      run_.app.reporter.Record("Saving data...", "S", "8G",
                               "Saved with a damaged picture: " + path_.string() + " - " +
                                   (verdict_.detail.empty() ? std::string("it does not decode") : verdict_.detail));
  }
  ++run_.state.counters.verdicts[static_cast<std::size_t>(verdict_.kind)];
}

void SavedFile::Report(bool complete) {
  const std::uint64_t written = file_.Size();
  // Runs cover what reached the file: a copy that ended early told of bytes it did not write.
  for (ReportedRun& run : runs_)
    run.length = std::min(run.length, written > run.file_offset ? written - run.file_offset : 0);
  std::erase_if(runs_, [](const ReportedRun& run) { return run.length == 0; });
  // A cut file removed because nothing of it was written is in no folder to be reported.
  if (!path_.empty())
    run_.state.reported.push_back({.written = path_,
                                   .original_path = original_,
                                   .size = written,
                                   .unreadable = unreadable_,
                                   .complete = complete,
                                   .md5 = hash_.Md5(),
                                   .sha256 = hash_.Sha256(),
                                   .runs = std::move(runs_),
                                   .verdict = photo_ && complete ? std::optional(verdict_.kind) : std::nullopt});
  runs_ = {};
}

}  // namespace pellora
