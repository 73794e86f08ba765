// exFAT timestamps: a FAT date and time with 10 ms steps and the offset from UTC.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "model/date_time_format.hpp"

namespace pellora {

struct ExfatTimestamp {
  std::uint32_t raw = 0;        // FAT date word in the high half, FAT time word (2 s steps) in the low
  std::uint8_t ten_ms = 0;      // 0..199: 10 ms steps added to the time
  std::uint8_t utc_offset = 0;  // bit 7: the offset is known; bits 0..6: signed quarter hours

  std::uint16_t DateWord() const { return static_cast<std::uint16_t>(raw >> 16); }
  std::uint16_t TimeWord() const { return static_cast<std::uint16_t>(raw & 0xFFFF); }
  // Minutes east of UTC, when the offset is recorded.
  std::optional<int> OffsetMinutes() const;
  // The file list's Date and Time: the clock of the device that wrote it, as FAT entries are shown,
  // with the odd second the 10 ms part adds.
  DateTimeText Text() const;
  // As a FILETIME in UTC (the offset taken off when recorded, else the clock taken as UTC); 0 for a
  // date that is none (month or day 0, month past 12).
  std::uint64_t FileTime() const;

  bool operator==(const ExfatTimestamp&) const = default;
};

}  // namespace pellora
