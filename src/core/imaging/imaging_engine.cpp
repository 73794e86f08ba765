#include "imaging/imaging_engine.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "common/output_file.hpp"
#include "imaging/map_file.hpp"
#include "imaging/timed_reader.hpp"
#include "storage/map_text.hpp"
#include "storage/source_medium.hpp"

namespace pellora {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr auto kReportInterval = std::chrono::milliseconds(100);
constexpr auto kRateWindow = std::chrono::seconds(2);
// The bar's picture of the map: enough cells for the widest window, few enough to copy per report.
constexpr std::size_t kPictureCells = 2048;
// Reads in a row that time out, or reads given up on still not answered: the drive hangs.
constexpr int kTimeoutsInARow = 3;
constexpr int kMaxStuckReads = 4;
// A map of millions of blocks takes long to write: it is written no more often than this many
// times its last writing took.
constexpr int kMapSaveCostFactor = 10;

std::string LocalTime() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

std::string Bytes(std::uint64_t bytes) { return std::to_string(bytes) + " bytes"; }

bool SameFile(const fs::path& a, const fs::path& b) {
  struct stat sa {};
  struct stat sb {};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

class ImagingRun {
 public:
  ImagingRun(const ImagingJob& job, const ImagingReport& report, std::stop_token stop)
      : job_(job), options_(job.options), report_(report), stop_(std::move(stop)) {}
  ~ImagingRun() {
    if (image_fd_ >= 0) ::close(image_fd_);
  }

  ImagingResult Run();

 private:
  enum class Step { kRead, kFailed, kTimedOut, kAbort };

  std::optional<std::string> Refusal();
  bool OpenImage();
  void CopyPass(int pass, std::uint64_t read_bytes, bool skipping);
  void TrimPass();
  void SectorPass(BlockStatus status, MapPhase phase, int pass);
  Step Attempt(std::uint64_t pos, std::uint64_t length, std::uint64_t* good_bytes);
  bool Store(std::uint64_t pos, std::span<const std::byte> bytes);
  bool Going();
  void Enter(MapPhase phase, int pass);
  void Tick(std::uint64_t position, bool force = false, bool save_now = false);
  bool SaveMap();
  Step Hung(std::uint64_t pos);
  static bool Failed(Step step) { return step == Step::kFailed || step == Step::kTimedOut; }
  ImagingProgress Progress(bool with_picture);
  ImagingResult Finish();
  // advice: what to do next, which holds only when the last map is saved (it is left out, and the
  // failure said instead, when it is not).
  void End(ImagingEnd end, std::string message, std::string advice = {}) {
    if (!end_) {
      end_ = end;
      message_ = std::move(message);
      advice_ = std::move(advice);
    }
  }
  std::uint64_t SectorLength(std::uint64_t pos) const {
    return std::min<std::uint64_t>(options_.sector_bytes, map_.Extent() - pos);
  }

  const ImagingJob& job_;
  ImagingOptions options_;
  const ImagingReport& report_;
  std::stop_token stop_;
  RescueMap map_;
  std::unique_ptr<TimedReader> reader_;
  int image_fd_ = -1;
  std::optional<ImagingEnd> end_;
  std::string message_;
  std::string advice_;
  std::optional<ImagingEnd> map_error_;
  std::string map_message_;
  bool map_on_disk_ = false;  // a map of this run (or the one it goes on from) is on disk
  std::uint64_t read_errors_ = 0;
  std::uint64_t timeouts_ = 0;
  int timeouts_in_a_row_ = 0;
  Clock::duration last_save_cost_{};
  std::string start_time_ = LocalTime();
  Clock::time_point last_report_{};
  Clock::time_point last_save_ = Clock::now();
  Clock::time_point rate_since_ = Clock::now();
  std::uint64_t rate_base_ = 0;
  double rate_ = 0;
};

std::optional<std::string> ImagingRun::Refusal() {
  const fs::path& image = job_.image;
  const fs::path& map = job_.map;
  if (image.empty()) return "Name the image file to write.";
  if (map.empty() || fs::absolute(map).lexically_normal() == fs::absolute(image).lexically_normal() ||
      SameFile(image, map))
    return "The map file must be another file than the image.";
  // By device, never by path: the card's node, a loop device's backing file, a mount of it.
  const StorageProbe probe;
  const StoragePlaces drive = PlacesOfDrive(job_.drive, probe);
  for (const fs::path& target : {image, map}) {
    const WriteCheck check = CheckWriteTarget(drive, target, probe);
    if (check.verdict == WriteCheck::Verdict::kIsDrive)
      return target.string() + " is the drive being imaged itself; choose another file.";
    if (check.verdict == WriteCheck::Verdict::kOnDrive)
      return target.string() +
             " lies on the drive being imaged. Writing there may overwrite what is still to be rescued: choose a "
             "place on another drive.";
    if (check.verdict == WriteCheck::Verdict::kUnknown &&
        !(job_.ask && job_.ask(UnknownStorageQuestion(target, check.unknown_source))))
      return target.string() + " lies in a file system whose storage cannot be seen; choose a place on another drive.";
  }
  std::error_code error;
  if (fs::is_directory(image, error)) return image.string() + " is a folder; name a file for the image.";
  return std::nullopt;
}

bool ImagingRun::OpenImage() {
  image_fd_ = ::open(job_.image.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (image_fd_ < 0) {
    const int error = errno;
    End(IsOutOfSpace(error) ? ImagingEnd::kDestinationFull : ImagingEnd::kRefused,
        "The image " + job_.image.string() + " cannot be written: " + std::strerror(error));
    return false;
  }
  struct stat info {};
  if (::fstat(image_fd_, &info) == 0 && S_ISREG(info.st_mode) &&
      static_cast<std::uint64_t>(info.st_size) < map_.Extent()) {
    // The image takes its full length at once (a sparse file costs nothing), so that it can be
    // opened as a disk whenever the run ends; unreadable areas stay zeros.
    if (::ftruncate(image_fd_, static_cast<off_t>(map_.Extent())) != 0) {
      const int error = errno;
      End(error == EFBIG ? ImagingEnd::kRefused : ImagingEnd::kWriteFailed,
          error == EFBIG ? "The destination cannot hold a file of " + Bytes(map_.Extent()) +
                               " (a FAT32 drive holds at most 4 GiB per file): choose a place on another drive."
                         : "The image " + job_.image.string() + " cannot be written: " + std::strerror(error));
      return false;
    }
  }
  return true;
}

ImagingResult ImagingRun::Run() {
  if (auto refusal = Refusal()) {
    End(ImagingEnd::kRefused, *refusal);
    return Finish();
  }
  int error = 0;
  std::unique_ptr<Source> opened = job_.drive.open ? job_.drive.open(&error) : nullptr;
  if (!opened) {
    End(ImagingEnd::kRefused, "The drive " + job_.drive.path + " cannot be opened: " + std::strerror(error));
    return Finish();
  }
  const std::uint64_t size = opened->SizeBytes();
  if (size == 0) {
    End(ImagingEnd::kRefused, "The drive " + job_.drive.path + " has no sectors to read (no card in the reader?).");
    return Finish();
  }

  MapFileRead found = ReadMapFile(job_.map);
  std::error_code fs_error;
  const bool image_exists = fs::exists(job_.image, fs_error);
  if (!found.missing && !found.map) {
    End(ImagingEnd::kRefused, found.error);
    return Finish();
  }
  if (found.map) {
    map_on_disk_ = true;
    map_ = std::move(*found.map);
    if (map_.Extent() > size) {
      End(ImagingEnd::kRefused, "The map " + job_.map.string() + " describes a drive of " + Bytes(map_.Extent()) +
                                    ", but this one has " + Bytes(size) + ": is it the map of another drive?");
      return Finish();
    }
    if (!image_exists && map_.Bytes(BlockStatus::kFinished) > 0) {
      End(ImagingEnd::kRefused, "The map " + job_.map.string() + " says " + Bytes(map_.Bytes(BlockStatus::kFinished)) +
                                    " were copied into " + job_.image.string() + ", but that file is missing.");
      return Finish();
    }
    map_.Extend(size);
  } else {
    if (image_exists && fs::file_size(job_.image, fs_error) > 0 && !fs_error) {
      End(ImagingEnd::kRefused, job_.image.string() +
                                    " already exists, and no map tells what it holds. Choose another name, or name its "
                                    "map with --map to go on with it.");
      return Finish();
    }
    map_ = RescueMap(size);
    // The new map reaches the disk before the image exists: a run killed in between leaves a map
    // of nothing copied, which the next run goes on from, never an image no map accounts for.
    if (!SaveMap()) return Finish();
  }
  if (!OpenImage()) {
    if (!found.map) fs::remove(job_.map, fs_error);  // nothing was done: leave nothing behind
    return Finish();
  }
  map_.KeepPicture(kPictureCells);
  const std::uint64_t largest =
      std::max({options_.first_read_bytes, options_.second_read_bytes, std::uint64_t{options_.sector_bytes}});
  reader_ = std::make_unique<TimedReader>(std::shared_ptr<Source>(std::move(opened)), largest);
  // A new map is on disk before the first read: from here on, image and map always agree.
  if (!SaveMap()) return Finish();

  const int first_retry = map_.phase == MapPhase::kRetrying ? std::max(1, map_.pass) : 1;
  const bool resumed_copy = map_.phase == MapPhase::kCopying && map_.pass == 2;
  if (!resumed_copy) CopyPass(1, options_.first_read_bytes, true);
  CopyPass(2, options_.second_read_bytes, false);
  TrimPass();
  SectorPass(BlockStatus::kNonScraped, MapPhase::kScraping, 1);
  for (int pass = first_retry; pass <= options_.retries; ++pass)
    SectorPass(BlockStatus::kBadSector, MapPhase::kRetrying, pass);
  if (!end_) {
    Enter(MapPhase::kFinished, 1);
    map_.current_pos = 0;
    End(ImagingEnd::kFinished, "Imaging is complete: " + Bytes(map_.Bytes(BlockStatus::kFinished)) + " rescued, " +
                                   Bytes(map_.Bytes(BlockStatus::kBadSector)) + " unreadable.");
  }
  return Finish();
}

bool ImagingRun::Going() {
  if (end_) return false;
  if (stop_.stop_requested()) {
    End(ImagingEnd::kStopped, "Imaging stopped.", "Start it again with the same map to go on where it stopped.");
    return false;
  }
  return true;
}

void ImagingRun::Enter(MapPhase phase, int pass) {
  if (end_) return;
  map_.phase = phase;
  map_.pass = pass;
  Tick(map_.current_pos, true);
}

void ImagingRun::CopyPass(int pass, std::uint64_t read_bytes, bool skipping) {
  if (!map_.NextBlock(BlockStatus::kNonTried, 0) || !Going()) return;
  Enter(MapPhase::kCopying, pass);
  read_bytes = std::max<std::uint64_t>(read_bytes, options_.sector_bytes);
  const std::uint64_t max_skip =
      std::max<std::uint64_t>(options_.first_skip_bytes, std::min<std::uint64_t>(1u << 30, map_.Extent() / 100));
  std::uint64_t skip = options_.first_skip_bytes;
  std::uint64_t from = 0;
  while (Going()) {
    const auto block = map_.NextBlock(BlockStatus::kNonTried, from);
    if (!block) break;
    const std::uint64_t pos = block->pos;
    // Reads end on multiples of their size, as a drive likes them.
    const std::uint64_t aligned_end = (pos / read_bytes + 1) * read_bytes;
    const std::uint64_t length = std::min(block->End(), aligned_end) - pos;
    std::uint64_t good = 0;
    const Step step = Attempt(pos, length, &good);
    if (step == Step::kAbort) break;
    from = pos + length;
    if (step == Step::kTimedOut) {
      // Never read again in a copying pass: a restart goes on past it. Its edges are trimmed later.
      map_.Set(pos + good, length - good, BlockStatus::kNonTrimmed);
      if (!SaveMap()) break;
      if (skipping) {
        from += skip;
        skip = std::min(skip * 2, max_skip);
      }
    } else if (step == Step::kRead) {
      skip = options_.first_skip_bytes;
    } else if (skipping) {
      // The failed read stays untried for the next pass, and so does the stretch skipped after it.
      from += skip;
      skip = std::min(skip * 2, max_skip);
    } else {
      map_.Set(pos + good, length - good, BlockStatus::kNonTrimmed);
    }
    Tick(from);
  }
}

void ImagingRun::TrimPass() {
  if (!map_.NextBlock(BlockStatus::kNonTrimmed, 0) || !Going()) return;
  Enter(MapPhase::kTrimming, 1);
  std::uint64_t from = 0;
  while (Going()) {
    const auto block = map_.NextBlock(BlockStatus::kNonTrimmed, from);
    if (!block) break;
    std::uint64_t low = block->pos;
    std::uint64_t high = block->End();
    // Forwards from the start until a sector fails, then backwards from the end.
    while (low < high && Going()) {
      std::uint64_t good = 0;
      const std::uint64_t length = std::min(SectorLength(low), high - low);
      const Step step = Attempt(low, length, &good);
      if (step == Step::kAbort) return;
      if (Failed(step)) map_.Set(low, length, BlockStatus::kBadSector);
      low += length;
      Tick(low, false, step == Step::kTimedOut);
      if (Failed(step)) break;
    }
    while (high > low && Going()) {
      const std::uint64_t start = std::max(low, (high - 1) / options_.sector_bytes * options_.sector_bytes);
      std::uint64_t good = 0;
      const Step step = Attempt(start, high - start, &good);
      if (step == Step::kAbort) return;
      if (Failed(step)) map_.Set(start, high - start, BlockStatus::kBadSector);
      high = start;
      Tick(high, false, step == Step::kTimedOut);
      if (Failed(step)) break;
    }
    if (end_) return;
    if (high > low) map_.Set(low, high - low, BlockStatus::kNonScraped);
    from = block->End();
  }
}

void ImagingRun::SectorPass(BlockStatus status, MapPhase phase, int pass) {
  if (!map_.NextBlock(status, 0) || !Going()) return;
  Enter(phase, pass);
  std::uint64_t from = 0;
  while (Going()) {
    const auto block = map_.NextBlock(status, from);
    if (!block) break;
    for (std::uint64_t pos = block->pos; pos < block->End() && Going();) {
      const std::uint64_t length = std::min(SectorLength(pos), block->End() - pos);
      std::uint64_t good = 0;
      const Step step = Attempt(pos, length, &good);
      if (step == Step::kAbort) return;
      if (Failed(step)) map_.Set(pos, length, BlockStatus::kBadSector);
      pos += length;
      Tick(pos, false, step == Step::kTimedOut);
    }
    from = block->End();
  }
}

ImagingRun::Step ImagingRun::Attempt(std::uint64_t pos, std::uint64_t length, std::uint64_t* good_bytes) {
  map_.current_pos = pos;
  *good_bytes = 0;
  // Reads given up on that the drive still holds: it no longer answers at all.
  if (reader_->Stuck() >= kMaxStuckReads) return Hung(pos);
  const TimedReader::Result read = reader_->Read(pos, static_cast<std::size_t>(length), options_.read_timeout, stop_);
  if (read.stopped) {
    // The read under way is left to its thread; the map stands as after the last answered read.
    Going();
    return Step::kAbort;
  }
  if (read.timed_out) {
    ++read_errors_;
    ++timeouts_;
    if (++timeouts_in_a_row_ >= kTimeoutsInARow) return Hung(pos);
    return Step::kTimedOut;
  }
  timeouts_in_a_row_ = 0;
  const ReadOutcome& outcome = read.outcome;
  std::uint64_t good = std::min<std::uint64_t>(outcome.bytes, length);
  if (!outcome.ok) good -= good % options_.sector_bytes;  // a sector half read is not read
  if (good > 0 && !Store(pos, read.bytes.first(static_cast<std::size_t>(good)))) return Step::kAbort;
  *good_bytes = good;
  if (outcome.ok && good == length) return Step::kRead;
  if (outcome.ok || MediumGone(outcome.error)) {
    // A drive that ends before its size, or answers that it is not there: it was pulled out.
    End(ImagingEnd::kDriveGone,
        "The drive went away while it was being imaged (at byte " + std::to_string(pos + good) + ").",
        "The map is saved: put the card back and start imaging again with the same map to go on.");
    return Step::kAbort;
  }
  ++read_errors_;
  return Step::kFailed;
}

ImagingRun::Step ImagingRun::Hung(std::uint64_t pos) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(options_.read_timeout).count();
  End(ImagingEnd::kHung,
      "The drive no longer answers: reads up to byte " + std::to_string(pos) + " have not returned in " +
          std::to_string(seconds) + " seconds.",
      "The map is saved as it stood after the last finished read. Take the card out and put it in again (or try "
      "another reader), then start imaging again with the same map to go on.");
  return Step::kAbort;
}

bool ImagingRun::Store(std::uint64_t pos, std::span<const std::byte> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::pwrite(image_fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(pos + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int error = n < 0 ? errno : ENOSPC;
      if (IsOutOfSpace(error)) {
        End(ImagingEnd::kDestinationFull,
            "The destination is full: the image could not be written at byte " + std::to_string(pos + done) + ".",
            "The map is saved and tells what the image holds. Make room (or move image and map to a larger drive) "
            "and start imaging again with the same map to go on.");
      } else {
        End(ImagingEnd::kWriteFailed,
            "The image " + job_.image.string() + " cannot be written: " + std::strerror(error) + ".");
      }
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  // Only whole writes count: a piece written before a failure is not marked and is read again.
  map_.Set(pos, bytes.size(), BlockStatus::kFinished);
  return true;
}

void ImagingRun::Tick(std::uint64_t position, bool force, bool save_now) {
  // The area of a read given up on reaches the disk at once: a run killed now does not read it again.
  if (save_now && !SaveMap()) return;
  const auto now = Clock::now();
  if (now - rate_since_ >= kRateWindow) {
    const std::uint64_t rescued = map_.Bytes(BlockStatus::kFinished);
    const double seconds = std::chrono::duration<double>(now - rate_since_).count();
    rate_ = static_cast<double>(rescued - std::min(rescued, rate_base_)) / seconds;
    rate_since_ = now;
    rate_base_ = rescued;
  }
  if (now - last_save_ >= std::max<Clock::duration>(options_.map_interval, kMapSaveCostFactor * last_save_cost_) &&
      !SaveMap())
    return;
  if (!report_ || (!force && now - last_report_ < kReportInterval)) return;
  last_report_ = now;
  ImagingProgress progress = Progress(true);
  progress.position = position;
  report_(progress);
}

bool ImagingRun::SaveMap() {
  const auto started = Clock::now();
  last_save_ = started;
  // The image's bytes reach the disk before a map that counts them does.
  if (image_fd_ >= 0) ::fdatasync(image_fd_);
  const MapTextHeader header{
      .command_line = options_.command_line, .start_time = start_time_, .current_time = LocalTime()};
  const int error = ReplaceFileAtomically(
      job_.map, [&](const std::function<bool(std::string_view)>& sink) { return WriteMapText(map_, header, sink); });
  last_save_cost_ = Clock::now() - started;
  if (error == 0) {
    map_on_disk_ = true;
    return true;
  }
  // Before the first map is on disk nothing was read: an image no map accounts for is never made.
  const std::string why = "The map " + job_.map.string() + " could not be saved (" + std::strerror(error) + "): " +
                          (map_on_disk_ ? "the map file on the disk is the last one written, and still true, but "
                                          "it does not have what was read since."
                                        : "nothing was read. Choose a place with room for the map.");
  map_error_ = IsOutOfSpace(error) ? ImagingEnd::kDestinationFull : ImagingEnd::kWriteFailed;
  End(*map_error_, why);
  map_message_ = why;
  return false;
}

ImagingProgress ImagingRun::Progress(bool with_picture) {
  ImagingProgress p;
  p.phase = map_.phase;
  p.pass = map_.pass;
  p.extent = map_.Extent();
  p.rescued = map_.Bytes(BlockStatus::kFinished);
  p.unreadable = map_.Bytes(BlockStatus::kBadSector);
  p.non_tried = map_.Bytes(BlockStatus::kNonTried);
  p.non_trimmed = map_.Bytes(BlockStatus::kNonTrimmed);
  p.non_scraped = map_.Bytes(BlockStatus::kNonScraped);
  p.read_errors = read_errors_;
  p.timeouts = timeouts_;
  p.rate = rate_;
  p.position = map_.current_pos;
  const std::uint64_t left = p.non_tried + p.non_trimmed + p.non_scraped;
  if (rate_ > 0) p.seconds_left = static_cast<std::uint64_t>(static_cast<double>(left) / rate_);
  if (left == 0) p.seconds_left = 0;
  if (with_picture && map_.Picture() != nullptr) p.picture = std::make_shared<const MapPicture>(*map_.Picture());
  return p;
}

ImagingResult ImagingRun::Finish() {
  // The last map is saved whatever ended the run; one that cannot be saved outweighs a finish,
  // and an end that says the map is saved says that it could not be.
  if (image_fd_ >= 0 && !SaveMap()) {
    if (end_ == ImagingEnd::kFinished) {
      end_ = map_error_;
      message_ = map_message_;
    } else if (message_ != map_message_) {
      message_ += "\n\n" + map_message_;
    }
  } else if (!advice_.empty()) {
    message_ += " " + advice_;
  }
  ImagingResult result{.end = end_.value_or(ImagingEnd::kFinished), .message = message_, .progress = Progress(true)};
  if (report_) report_(result.progress);
  return result;
}

}  // namespace

ImagingResult RunImaging(const ImagingJob& job, const ImagingReport& report, std::stop_token stop) {
  ImagingRun run(job, report, std::move(stop));
  return run.Run();
}

fs::path DefaultMapPath(const fs::path& image) { return image.string() + ".map"; }

}  // namespace pellora
