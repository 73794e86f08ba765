#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "common/file_times.hpp"

namespace pellora {

// Display forms of the file list: "05-FEB-2014" and "09:05:32".
std::string FormatFatDate(std::uint16_t date_word);  // year-1980 bits 9-15, month 5-8, day 0-4
std::string FormatFatTime(std::uint16_t time_word);  // hours bits 11-15, minutes 5-10, seconds/2 0-4
// The same with seconds added to the word's even ones (exFAT's 10 ms part makes odd seconds).
std::string FormatFatTime(std::uint16_t time_word, unsigned extra_seconds);

struct DateTimeText {
  std::string date;
  std::string time;
};
// The calendar order of a date in its display form: year, month, day as one number (0 for a text
// that is not such a date; an unknown month counts as month 0). Times sort as their text.
std::uint32_t DateOrder(std::string_view date_text);

// An NTFS FILETIME (100 ns since 1601) in the same two forms, as UTC.
DateTimeText FormatFileTime(std::uint64_t filetime);

// A wall-clock time of this machine's zone (month 1-12, day 1-31); nothing when a field is out of
// range or the moment cannot be represented.
std::optional<RecordedTime> LocalMoment(int year, int month, int day, int hours, int minutes, int seconds);
// A FAT date word and time word, which hold the local time of the machine that wrote them; nothing
// for a date or time no clock shows (month 0 or above 12, day 0, hour above 23 ...), as unused
// entries hold.
std::optional<RecordedTime> FatDateTime(std::uint16_t date_word, std::uint16_t time_word);
// An NTFS FILETIME (UTC); nothing for 0, which no file was written at.
std::optional<RecordedTime> FileTimeMoment(std::uint64_t filetime);

// The current local time as a FAT-style time word, seconds not halved (the miscellaneous folder's).
std::uint16_t FatStyleTimeWord(std::time_t now);

}  // namespace pellora
