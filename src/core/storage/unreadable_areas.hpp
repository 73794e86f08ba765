// The sectors a search or a save could not read, gathered as it reads, so that its end says so.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "storage/source.hpp"

namespace pellora {

class ErrorReporter;

// A stretch of sectors [first, end) that could not be read.
struct UnreadableArea {
  std::uint64_t first = 0;
  std::uint64_t end = 0;
  bool operator==(const UnreadableArea&) const = default;
};

// What a finished run could not read, for its end window, its summary and --json.
struct UnreadableSummary {
  std::string device_path;
  std::vector<UnreadableArea> areas;  // coalesced, in order

  bool Empty() const { return areas.empty(); }
  std::uint64_t Bytes() const;
  // "300 MB could not be read (1 area)."; empty when everything was read.
  std::string Text() const;
};

// "N MB could not be read (M areas)" for a person: MB of 2^20 bytes, small amounts kept visible.
std::string UnreadableText(std::uint64_t bytes, std::size_t areas);

// The unreadable sectors of one run, as coalesced areas, thread-safe. A read that fails marks what
// it did not get; a later read of the same sectors that succeeds (a large read that failed,
// followed by its sectors one by one) takes them off again, so what stays is exactly what could
// not be read.
class UnreadableAreas {
 public:
  void Unreadable(std::uint64_t first, std::uint64_t end);
  void Readable(std::uint64_t first, std::uint64_t end);
  void Clear();
  UnreadableSummary Summary(std::string device_path) const;

  // What a read told: the sectors it got are readable, those it asked for and did not get are not.
  void Note(std::uint64_t offset, std::size_t asked, const ReadOutcome& outcome);

 private:
  mutable std::mutex mutex_;
  std::map<std::uint64_t, std::uint64_t> areas_;  // first -> end; apart, not touching
  std::atomic<bool> any_{false};                  // spares successful reads the lock while none failed
};

// While it lives, the reads this thread makes through a TalliedSource or ReadSectors are noted in
// `areas`: a run (a search, a save) tallies its own reads, not those other windows make meanwhile
// (a drive panel that lists the drives again, a file list).
class UnreadableTally {
 public:
  explicit UnreadableTally(UnreadableAreas& areas);
  ~UnreadableTally();
  UnreadableTally(const UnreadableTally&) = delete;
  UnreadableTally& operator=(const UnreadableTally&) = delete;

  // The areas of this thread's run; nullptr when none runs on it.
  static UnreadableAreas* Current();

 private:
  UnreadableAreas* previous_;
};

// A source whose every read is noted in the areas of the run on the reading thread.
class TalliedSource final : public Source {
 public:
  explicit TalliedSource(std::unique_ptr<Source> inner) : inner_(std::move(inner)) {}
  ReadOutcome ReadAt(std::uint64_t offset, std::span<std::byte> out) override;
  std::uint64_t SizeBytes() const override { return inner_->SizeBytes(); }
  int PlainFileDescriptor() const override { return inner_->PlainFileDescriptor(); }

 private:
  std::unique_ptr<Source> inner_;
};

// One error-log entry per area ("sectors 614400 to 1228799 of \\.\PhysicalDrive1 could not be read
// (300 MB)"), under the run's context label and codes; past a thousand areas one entry tells the rest.
void RecordUnreadable(ErrorReporter& reporter, std::string_view context_label, std::string_view area,
                      std::string_view site, const UnreadableSummary& unreadable);

}  // namespace pellora
