// Copies a failing drive into an image file with a rescue map: the good areas first, then the edges
// of the bad ones, then sector by sector, then retries.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "storage/device_map.hpp"
#include "storage/rescue_map.hpp"

namespace pellora {

struct ImagingOptions {
  int retries = 0;  // passes over the unreadable sectors at the end
  // A read not answered by then is given up: its area is marked as after a failed read and the
  // pass goes on. Reads that keep not answering mean the drive hangs.
  std::chrono::milliseconds read_timeout{30000};
  std::chrono::milliseconds map_interval{5000};  // the map is saved at least this often
  std::uint32_t sector_bytes = 512;
  std::uint64_t first_read_bytes = 1u << 20;    // reads of the first copying pass
  std::uint64_t second_read_bytes = 64u << 10;  // reads of the second: a failure leaves less to trim
  std::uint64_t first_skip_bytes = 64u << 10;   // skipped after a failed read, doubling while errors go on
  std::string command_line;                     // written into the map's comments
};

// Where an imaging run stands, from the run's running totals. The picture of the map, for
// drawing the bar, has a fixed size however many blocks the map holds.
struct ImagingProgress {
  MapPhase phase = MapPhase::kCopying;
  int pass = 1;
  std::uint64_t extent = 0;      // bytes of the drive
  std::uint64_t rescued = 0;     // copied into the image
  std::uint64_t unreadable = 0;  // read sector by sector and failed
  std::uint64_t non_tried = 0;
  std::uint64_t non_trimmed = 0;
  std::uint64_t non_scraped = 0;
  std::uint64_t read_errors = 0;  // failed reads of this run
  std::uint64_t timeouts = 0;     // of those, reads the drive did not answer in time
  double rate = 0;                // bytes rescued per second, lately
  std::optional<std::uint64_t> seconds_left;
  std::uint64_t position = 0;
  std::shared_ptr<const MapPicture> picture;
};

enum class ImagingEnd {
  kFinished,         // every pass done; unreadable sectors may remain
  kStopped,          // stopped from outside; the map tells where to go on
  kHung,             // reads kept not returning: the drive no longer answers
  kDriveGone,        // the drive went away (pulled out)
  kDestinationFull,  // the image or the map could not be written for want of room
  kRefused,          // nothing was done: the message says why
  kWriteFailed,      // the image or the map could not be written for another reason
};

struct ImagingResult {
  ImagingEnd end = ImagingEnd::kRefused;
  std::string message;  // for a person, in every case
  ImagingProgress progress;
};

struct ImagingJob {
  DeviceEntry drive;  // what is imaged, opened read-only; an image or map on it is refused
  std::filesystem::path image;
  std::filesystem::path map;
  ImagingOptions options;
  // Asked (Yes/No, No by default) before writing into a file system whose storage cannot be seen;
  // without it such a place is refused.
  std::function<bool(std::string_view question)> ask;
};

using ImagingReport = std::function<void(const ImagingProgress&)>;

// Runs the passes from where the map (when it exists) left off, reporting now and then, and
// saves the map at every end. The image always holds at least what the map says is finished.
ImagingResult RunImaging(const ImagingJob& job, const ImagingReport& report, std::stop_token stop = {});

// The map file that goes with an image when none is named: "card.img" -> "card.img.map".
std::filesystem::path DefaultMapPath(const std::filesystem::path& image);

}  // namespace pellora
