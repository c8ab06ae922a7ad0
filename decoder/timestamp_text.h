// Timestamp texts, the one place that reads them: the date and time a receiver's or a dump's
// text carries, a time a user types, days of a civil date, the text as the panel shows it and the
// chart's label cut from it. The texts themselves stay byte for byte as received.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace veskar1 {

// Milliseconds since 1970-01-01 00:00 UTC of a timestamp text: "YYYY-MM-DD HH:MM:SS" (a "T" may
// stand for the blank), optionally followed by "." and any number of fraction digits (read to
// the millisecond, the rest dropped), then optional blanks and the first "UTC" of the text.
// Whatever precedes the date (a receiver's command byte, a tab) is ignored, but not a digit:
// "12013-..." is no date. A date that does not exist (2013-02-30, 25:00, 09:60) or a text
// without a date and time before "UTC" gives none. A leap second (:60) counts as the next
// minute's first second.
std::optional<std::int64_t> TimestampMilliseconds(std::string_view text);

// Milliseconds since 1970 of a time typed by a user: "YYYY-MM-DD", "YYYY-MM-DD HH:MM",
// "YYYY-MM-DD HH:MM:SS" or with a fraction, optionally followed by "UTC"; blanks around are
// ignored. Anything else, or a date that does not exist, gives none.
std::optional<std::int64_t> TypedUtcMilliseconds(std::string_view text);

// Days since 1970-01-01 of a proleptic Gregorian date, or none when the date does not exist.
std::optional<std::int64_t> DaysFromCivil(int year, int month, int day);

// The proleptic Gregorian date of a count of days since 1970-01-01 (negative before it).
struct CivilDate {
  std::int64_t year;
  unsigned month;  // 1..12
  unsigned day;    // 1..31
};
CivilDate CivilFromDays(std::int64_t days);

inline constexpr std::int64_t kMsPerDay = 86'400'000;
// A time of ms since 1970 as its day since 1970 (floored: the day before 1970 for a moment of it)
// and the milliseconds into that day (0 .. kMsPerDay - 1).
struct UtcDay {
  std::int64_t days;
  std::int64_t ms_of_day;
};
UtcDay SplitUtcDay(std::int64_t ms);

// A timestamp as the window and the batch tool show it: without the blanks around it (a text
// timestamp begins with the KISS command byte, a tab). Trims kShownTimestampBlanks, what Qt's
// QString::trimmed trims in texts read as Latin-1: ASCII white space, U+0085 and U+00A0.
std::string_view ShownTimestamp(std::string_view timestamp);

// The clock "HH:MM:SS" of a timestamp text laid out "YYYY-MM-DD HH:MM:SS..." after blanks and tabs
// (a text timestamp's command byte is a tab), whatever follows (a fraction of any length, "UTC");
// empty for any other text. The one rule by which the program cuts the time of day out of a
// timestamp text.
std::string_view TimestampClock(std::string_view timestamp);

// The chart's label of record n: the hours and minutes of its timestamp's clock (HH:MM), else the
// record number.
std::string ChartRowLabel(std::string_view timestamp, std::int64_t n);

}  // namespace veskar1
