/*
 * Turns FAT date and time words and NTFS FILETIME values into the display texts "05-FEB-2014" and
 * "09:05:32", and into RecordedTime moments. FAT fields are pulled out by shifts and masks. FAT
 * moments go through LocalMoment, which checks field ranges and lets mktime apply the machine's
 * zone. FILETIME moments are moved from the 1601 epoch to 1970 and kept in UTC. DateOrder turns a
 * display date back into a sortable number.
 */
#include "model/date_time_format.hpp"

#include <array>
#include <charconv>
#include <cstdio>
#include <limits>

namespace pellora {

namespace {

constexpr std::array<const char*, 12> kMonths = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                 "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

std::string DateText(unsigned day, unsigned month, unsigned year) {
  // A month outside 1 to 12 prints as ERR instead of indexing past the table.
  const char* month_text = (month >= 1 && month <= 12) ? kMonths[month - 1] : "ERR";
  char text[32];
  std::snprintf(text, sizeof text, "%02u-%s-%u", day, month_text, year);
  return text;
}

std::string TimeText(unsigned hours, unsigned minutes, unsigned seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%02u:%02u:%02u", hours, minutes, seconds);
  return text;
}

}  // namespace

std::string FormatFatDate(std::uint16_t date_word) {
  // Example: 0x4445 holds day 5, month 2 and year field 34, giving "05-FEB-2014".
  return DateText(date_word & 0x1Fu, (date_word >> 5) & 0x0Fu, (date_word >> 9) + 1980u);
}

std::string FormatFatTime(std::uint16_t time_word) { return FormatFatTime(time_word, 0); }

std::string FormatFatTime(std::uint16_t time_word, unsigned extra_seconds) {
  // The word keeps seconds halved in 5 bits, so the field is doubled before extra_seconds is
  // added.
  return TimeText(time_word >> 11, (time_word >> 5) & 0x3Fu, (time_word & 0x1Fu) * 2u + extra_seconds);
}

std::uint32_t DateOrder(std::string_view date_text) {
  // "05-FEB-2014": two digits, a dash, three letters, a dash, the year.
  const auto digits = [](std::string_view text, std::uint32_t& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
  };
  std::uint32_t day = 0;
  std::uint32_t year = 0;
  if (date_text.size() < 8 || date_text[2] != '-' || date_text[6] != '-' || !digits(date_text.substr(0, 2), day) ||
      !digits(date_text.substr(7), year) || year > 400'000)
    return 0;
  std::uint32_t month = 0;
  for (std::size_t m = 0; m < kMonths.size(); ++m)
    if (date_text.substr(3, 3) == kMonths[m]) month = static_cast<std::uint32_t>(m + 1);
  // Example: "05-FEB-2014" gives 20140205.
  return year * 10'000 + month * 100 + day;
}

namespace {

// 100-ns intervals between 1601-01-01 and 1970-01-01.
constexpr std::uint64_t kUnixEpoch = 116444736000000000ull;

}  // namespace

std::optional<RecordedTime> FatDateTime(std::uint16_t date_word, std::uint16_t time_word) {
  const int day = date_word & 0x1F;
  const int month = (date_word >> 5) & 0x0F;
  const int hours = time_word >> 11;
  const int minutes = (time_word >> 5) & 0x3F;
  // Seconds fields 30 and 31 double to 60 and 62, which LocalMoment refuses.
  const int seconds = (time_word & 0x1F) * 2;
  return LocalMoment(1980 + (date_word >> 9), month, day, hours, minutes, seconds);
}

std::optional<RecordedTime> LocalMoment(int year, int month, int day, int hours, int minutes, int seconds) {
  if (year < 1900 || day < 1 || day > 31 || month < 1 || month > 12 || hours < 0 || hours > 23 || minutes < 0 ||
      minutes > 59 || seconds < 0 || seconds > 59)
    return std::nullopt;
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hours;
  local.tm_min = minutes;
  local.tm_sec = seconds;
  local.tm_isdst = -1;  // the machine's rule for that date
  const std::time_t when = std::mktime(&local);
  // mktime returns -1 for a moment it cannot represent.
  if (when == static_cast<std::time_t>(-1)) return std::nullopt;
  return RecordedTime(std::chrono::seconds(when));
}

std::optional<RecordedTime> FileTimeMoment(std::uint64_t filetime) {
  if (filetime == 0) return std::nullopt;
  // The unsigned subtraction wraps for times before 1970, and the cast turns that wrap into the
  // negative count.
  const auto since_epoch = static_cast<std::int64_t>(filetime - kUnixEpoch);  // negative before 1970
  // Nanoseconds reach 292 years either side of 1970; a damaged value beyond that is no date.
  constexpr std::int64_t kReach = std::numeric_limits<std::int64_t>::max() / 100;
  // Bounding by a hundredth of the int64 range keeps since_epoch * 100 from overflowing.
  if (since_epoch > kReach || since_epoch < -kReach) return std::nullopt;
  return RecordedTime(std::chrono::nanoseconds(since_epoch * 100));
}

DateTimeText FormatFileTime(std::uint64_t filetime) {
  constexpr std::int64_t kPerSecond = 10000000;
  // Times before 1970 round towards the earlier second: one tick before the epoch gives -1, which
  // is 31-DEC-1969 23:59:59.
  const std::int64_t seconds = filetime >= kUnixEpoch
                                   ? static_cast<std::int64_t>((filetime - kUnixEpoch) / kPerSecond)
                                   : -static_cast<std::int64_t>((kUnixEpoch - filetime + kPerSecond - 1) / kPerSecond);
  const auto when = static_cast<std::time_t>(seconds);
  std::tm utc{};
  // When gmtime_r fails, the texts are 00-ERR-0 and 00:00:00.
  if (gmtime_r(&when, &utc) == nullptr) return {DateText(0, 0, 0), TimeText(0, 0, 0)};
  return {DateText(static_cast<unsigned>(utc.tm_mday), static_cast<unsigned>(utc.tm_mon + 1),
                   static_cast<unsigned>(utc.tm_year + 1900)),
          TimeText(static_cast<unsigned>(utc.tm_hour), static_cast<unsigned>(utc.tm_min),
                   static_cast<unsigned>(utc.tm_sec))};
}

std::uint16_t FatStyleTimeWord(std::time_t now) {
  std::tm local{};
  if (localtime_r(&now, &local) == nullptr) return 0;
  // Packs hour, minute and second at bits 11, 5 and 0, with the second not halved.
  return static_cast<std::uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | local.tm_sec);
}

}  // namespace pellora
