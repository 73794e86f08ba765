// Display and UTC forms of exFAT timestamps.
#include "exfat/timestamp.hpp"

#include <ctime>

namespace pellora {

namespace {

constexpr std::uint8_t kMaxTenMs = 199;

}  // namespace

std::optional<int> ExfatTimestamp::OffsetMinutes() const {
  // With bit 7 clear, no offset is recorded.
  if ((utc_offset & 0x80) == 0) return std::nullopt;
  // Seven bits, two's complement.
  const int quarters = (utc_offset & 0x40) != 0 ? static_cast<int>(utc_offset & 0x7F) - 128 : (utc_offset & 0x3F);
  return quarters * 15;
}

DateTimeText ExfatTimestamp::Text() const {
  // 100 to 199 steps add one second; a value past 199 adds none.
  return {FormatFatDate(DateWord()), FormatFatTime(TimeWord(), ten_ms <= kMaxTenMs ? ten_ms / 100 : 0)};
}

std::uint64_t ExfatTimestamp::FileTime() const {
  const unsigned day = DateWord() & 0x1Fu;
  const unsigned month = (DateWord() >> 5) & 0x0Fu;
  if (day == 0 || month == 0 || month > 12) return 0;
  std::tm when{};
  when.tm_year = static_cast<int>((DateWord() >> 9) + 1980 - 1900);
  when.tm_mon = static_cast<int>(month - 1);
  when.tm_mday = static_cast<int>(day);
  when.tm_hour = TimeWord() >> 11;
  when.tm_min = (TimeWord() >> 5) & 0x3F;
  when.tm_sec = (TimeWord() & 0x1F) * 2;
  // timegm reads the fields as UTC.
  std::int64_t seconds = timegm(&when);
  // A 10:00 clock at +60 minutes becomes 09:00 UTC.
  if (const auto offset = OffsetMinutes()) seconds -= std::int64_t{*offset} * 60;
  // 100-ns intervals between 1601-01-01 and 1970-01-01.
  constexpr std::int64_t kUnixEpoch = 116444736000000000;
  const std::int64_t filetime =
      kUnixEpoch + seconds * 10'000'000 + (ten_ms <= kMaxTenMs ? std::int64_t{ten_ms} : 0) * 100'000;
  // A time before the FILETIME epoch gives 0.
  return filetime > 0 ? static_cast<std::uint64_t>(filetime) : 0;
}

}  // namespace pellora
