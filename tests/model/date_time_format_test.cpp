#include "model/date_time_format.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <ctime>

#include "support/temp_dir.hpp"

namespace pellora {
namespace {

TEST(DateTimeFormat, FatWords) {
  // 5 Feb 2014: year 34, month 2, day 5.
  EXPECT_EQ(FormatFatDate(static_cast<std::uint16_t>((34 << 9) | (2 << 5) | 5)), "05-FEB-2014");
  EXPECT_EQ(FormatFatDate(static_cast<std::uint16_t>((46 << 9) | (0 << 5) | 9)), "09-ERR-2026");
  EXPECT_EQ(FormatFatDate(static_cast<std::uint16_t>((46 << 9) | (13 << 5) | 9)), "09-ERR-2026");
  EXPECT_EQ(FormatFatDate(0), "00-ERR-1980");
  EXPECT_EQ(FormatFatTime(static_cast<std::uint16_t>((9 << 11) | (5 << 5) | 16)), "09:05:32");
  EXPECT_EQ(FormatFatTime(0), "00:00:00");
  EXPECT_EQ(FormatFatTime(0xFFFF), "31:63:62");  // shown as stored, even when no clock reads so
}

// The file list sorts dates by the calendar, not by their text ("05-FEB-2014" < "01-MAR-2014").
TEST(DateTimeFormat, DatesOrderByTheCalendar) {
  const std::vector<std::string> in_order = {"31-DEC-1979", "00-ERR-1980", "05-FEB-2014", "28-FEB-2014",
                                             "01-MAR-2014", "01-JAN-2026", "09-DEC-2026"};
  for (std::size_t i = 1; i < in_order.size(); ++i)
    EXPECT_LT(DateOrder(in_order[i - 1]), DateOrder(in_order[i])) << in_order[i - 1] << " " << in_order[i];
  EXPECT_EQ(DateOrder(FormatFileTime(0).date), 16010101u);
  for (const char* text : {"", "not a date", "5-FEB-2014", "05-FEB-20x4", "05/FEB/2014"})
    EXPECT_EQ(DateOrder(text), 0u);
}

TEST(DateTimeFormat, FileTimeIsShownAsUtc) {
  const test::ScopedEnv elsewhere("TZ", "America/New_York");
  // 2026-12-09 22:34:39 UTC.
  const std::uint64_t filetime = (1796855679ull * 10000000ull) + 116444736000000000ull;
  const DateTimeText text = FormatFileTime(filetime);
  EXPECT_EQ(text.date, "09-DEC-2026");
  EXPECT_EQ(text.time, "22:34:39");
  EXPECT_EQ(FormatFileTime(0).date, "01-JAN-1601");
}

TEST(DateTimeFormat, MiscellaneousTimeKeepsWholeSeconds) {
  const test::ScopedEnv utc("TZ", "UTC");
  EXPECT_EQ(FatStyleTimeWord(1796855679), (22 << 11) | (34 << 5) | 39);
}

// The moments a saved file or folder takes when its original date is kept.
TEST(DateTimeFormat, FatAndNtfsTimesAsMoments) {
  // 2026-07-01 10:00:00 in a FAT date and time word, the local time of the machine that wrote it:
  // 10:00 UTC here, 08:00 UTC where summer time is two hours ahead.
  const auto date = static_cast<std::uint16_t>(((2026 - 1980) << 9) | (7 << 5) | 1);
  const auto time = static_cast<std::uint16_t>(10 << 11);
  const auto utc_seconds = [&](const char* zone) {
    const test::ScopedEnv tz("TZ", zone);
    const auto moment = FatDateTime(date, time);
    return moment ? std::chrono::floor<std::chrono::seconds>(moment->time_since_epoch()).count() : -1;
  };
  EXPECT_EQ(utc_seconds("UTC"), 1782900000);
  EXPECT_EQ(utc_seconds("CET-1CEST,M3.5.0,M10.5.0/3"), 1782892800);
  // Seconds are stored halved; month 0, day 0 and hour 24 are no moment.
  EXPECT_EQ(FatDateTime(date, static_cast<std::uint16_t>((10 << 11) | 29))->time_since_epoch() -
                FatDateTime(date, time)->time_since_epoch(),
            std::chrono::seconds(58));
  EXPECT_FALSE(FatDateTime(static_cast<std::uint16_t>(date & ~(0x0F << 5)), time));
  EXPECT_FALSE(FatDateTime(static_cast<std::uint16_t>(date & ~0x1F), time));
  EXPECT_FALSE(FatDateTime(date, static_cast<std::uint16_t>(24 << 11)));
  // FILETIME: 100 ns since 1601, as UTC; 0 and values centuries away are no moment.
  EXPECT_EQ(FileTimeMoment(116444736000000000ull + 10'000'000ull)->time_since_epoch(), std::chrono::seconds(1));
  EXPECT_FALSE(FileTimeMoment(0));
  EXPECT_FALSE(FileTimeMoment(UINT64_MAX));
}

}  // namespace
}  // namespace pellora
