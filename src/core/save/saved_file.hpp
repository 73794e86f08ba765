#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

#include "common/content_hash.hpp"
#include "common/output_file.hpp"
#include "fat/file_content.hpp"
#include "model/verdict.hpp"
#include "save/save_run.hpp"

namespace pellora {

// A recovered file being written to the destination: its name settled (an existing file, a path
// too long), created, filled chunk by chunk while the saving window follows, and closed. A file
// cut short (skipped, stopped, a full destination, a medium that ended) does not stay under its
// name: it is set aside as "NAME (incomplete).EXT", or removed when nothing of it was written.
class SavedFile {
 public:
  explicit SavedFile(SaveRun& run) : run_(run) {}

  // Settles the name and creates the file. False when it is not to be written: a skipped
  // conflict, an ignored long path, a failure, or a full destination (after which every later file
  // is named as not saved without being tried).
  bool Create(const std::filesystem::path& path);
  // Writes the next bytes; false when the copy is to end (Skip, Stop, or a failed write).
  bool Write(std::span<const std::byte> bytes);
  // The next bytes straight from an image file into this one, when the kernel can copy between
  // them; what it does not take comes through Write.
  DirectCopy CopyFrom(Source& device, std::uint64_t offset, std::uint64_t length);
  // The two as the content copiers take them.
  ContentSink Sink() {
    ContentSink sink{[this](std::span<const std::byte> bytes) { return Write(bytes); },
                     [this](std::uint64_t bytes) { unreadable_ += bytes; }};
    // Each ask is a report to the saving window, which hands back a Stop or a Skip pressed.
    sink.going = [this] {
      run_.ShowFileBytes(file_.Size());
      return !run_.Stopped() && !run_.state.skip.load(std::memory_order_relaxed);
    };
    if (report_) sink.from = [this](std::uint64_t offset, std::uint64_t length) { From(offset, length); };
    return sink;
  }
  DirectSink Direct() {
    return
        [this](Source& device, std::uint64_t offset, std::uint64_t length) { return CopyFrom(device, offset, length); };
  }
  // Closes the file; end tells how its copy ended (kComplete: every byte of its size was written).
  // Only a complete file with every sector read counts as saved; another is named among the unsaved
  // ones (a damaged one with its unreadable bytes, also in the error log; a chain that loops as
  // such), with the bytes really written.
  void Close(CopyEnd end, std::uint64_t size);
  // Before Close: the file is a photo whose picture is checked once it is written whole. `known` is
  // what a check of the very bytes being copied already said (a rebuilt photo's); unchecked when
  // none did, and then the bytes written are decoded.
  void CheckAsPhoto(const Verdict& known) {
    photo_ = true;
    known_ = known;
  }
  // What the check said of the file as written (unchecked for a file no check speaks of).
  const Verdict& Checked() const { return verdict_; }

  // Where the file is: its name, or where a cut file was set aside (empty when it was removed).
  const std::filesystem::path& Path() const { return path_; }
  std::uint64_t Written() const { return file_.Size(); }

 private:
  int Open(const std::filesystem::path& path);
  // The next bytes handed over lie at offset of the device (for the report).
  void From(std::uint64_t offset, std::uint64_t length);
  // The file as it ended (where it is, how much of it was written) told to the report.
  void Report(bool complete);
  // The verdict on the file written whole, counted, and a damaged one named in the error log.
  void Check();

  SaveRun& run_;
  OutputFile file_;
  std::filesystem::path path_;
  std::uint64_t unreadable_ = 0;  // bytes written as zeros for sectors that could not be read
  int write_error_ = 0;
  bool direct_ = true;  // false once the kernel said it cannot copy into this file
  // A report was asked for: the bytes pass through here to be hashed (no copy by the kernel), and
  // where they came from is kept.
  bool report_ = false;
  ContentHash hash_;
  std::vector<ReportedRun> runs_;
  std::string original_;  // the file's path in the search's tree
  bool photo_ = false;
  Verdict known_;
  Verdict verdict_;
};

}  // namespace pellora
