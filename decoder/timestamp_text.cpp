// Reading, trimming and cutting timestamp texts.
#include "decoder/timestamp_text.h"

#include "decoder/text_trim.h"

namespace veskar1 {

namespace {

constexpr std::int64_t kMsPerSecond = 1000;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// The same bytes as kLineBlanks, tested one at a time while walking back from "UTC".
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Reads texts left to right; each step either takes what it expects or leaves `ok` false.
struct Cursor {
  std::string_view s;
  std::size_t at = 0;
  // Once false it stays false; later steps still run but read nothing useful, and callers check ok
  // only at the end.
  bool ok = true;

  // Reads exactly `digits` digits; a short text or a non-digit gives 0 and clears ok, so "7:" read
  // as two digits fails.
  int Number(int digits) {
    int n = 0;
    for (int i = 0; i < digits; ++i) {
      if (at >= s.size() || !IsDigit(s[at])) {
        ok = false;
        return 0;
      }
      n = n * 10 + (s[at++] - '0');
    }
    return n;
  }
  void Expect(char c) {
    if (at < s.size() && s[at] == c) {
      ++at;
    } else {
      ok = false;
    }
  }
  // Unlike Expect, a missing character is an answer, not a failure: ok is left as it was.
  bool Take(char c) {
    if (at >= s.size() || s[at] != c) return false;
    ++at;
    return true;
  }
  bool AtEnd() const { return at == s.size(); }
  // ".ddd..." as milliseconds (at least one digit); nothing when no "." follows.
  int Fraction() {
    if (!Take('.')) return 0;
    int ms = 0, digits = 0;
    for (; at < s.size() && IsDigit(s[at]); ++at, ++digits) {
      // Digits past the third are consumed but dropped: ".12345" gives 123.
      if (digits < 3) ms = ms * 10 + (s[at] - '0');
    }
    if (digits == 0) ok = false;
    // Pads to milliseconds: ".5" gives 500, ".05" gives 50.
    for (; digits < 3; ++digits) ms *= 10;
    return ms;
  }
};

struct CivilTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, ms = 0;
};

// No ranges are checked here; DaysFromCivil rejects a month or day that does not exist.
void ReadDate(Cursor& c, CivilTime& t) {
  t.year = c.Number(4);
  c.Expect('-');
  t.month = c.Number(2);
  c.Expect('-');
  t.day = c.Number(2);
}

bool TakeDateTimeSeparator(Cursor& c) { return c.Take(' ') || c.Take('T'); }

std::optional<std::int64_t> Milliseconds(const CivilTime& t) {
  // Second 60 passes and its 60 seconds are simply added, so 23:59:60 equals 00:00:00 of the next
  // day.
  if (t.hour > 23 || t.minute > 59 || t.second > 60) return std::nullopt;
  const auto days = DaysFromCivil(t.year, t.month, t.day);
  if (!days) return std::nullopt;
  const std::int64_t seconds = (t.hour * 60 + t.minute) * 60 + t.second;
  return *days * kMsPerDay + seconds * kMsPerSecond + t.ms;
}

}  // namespace

std::optional<std::int64_t> DaysFromCivil(int year, int month, int day) {
  static constexpr int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1) return std::nullopt;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // 2000-02-29 passes (divisible by 400); 1900-02-29 fails (divisible by 100 only).
  if (day > kMonthDays[month - 1] + (month == 2 && leap ? 1 : 0)) return std::nullopt;
  // H. Hinnant's days_from_civil: years counted from March, so the leap day ends a year.
  const std::int64_t y = year - (month <= 2 ? 1 : 0);
  // Floored division, so negative years fall in the era before: y = -1 gives (-1 - 399) / 400 =
  // -1.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned mp = static_cast<unsigned>(month > 2 ? month - 3 : month + 9);
  const unsigned doy = (153 * mp + 2) / 5 + static_cast<unsigned>(day) - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 1970-01-01: y 1969, era 4, yoe 369, doy 306, doe 135080; 4 × 146097 + 135080 = 719468, which
  // gives 0.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

UtcDay SplitUtcDay(std::int64_t ms) {
  // Division truncates toward zero, so a negative remainder moves back a day: ms = -1 gives day -1
  // and 86,399,999 ms.
  std::int64_t days = ms / kMsPerDay;
  std::int64_t rest = ms % kMsPerDay;
  if (rest < 0) {
    rest += kMsPerDay;
    --days;
  }
  return {days, rest};
}

CivilDate CivilFromDays(std::int64_t z) {
  // H. Hinnant's civil_from_days, the inverse of the above.
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  // Years run from March, so January and February belong to the next civil year.
  if (m <= 2) ++y;
  return CivilDate{y, m, d};
}

std::optional<std::int64_t> TimestampMilliseconds(std::string_view text) {
  constexpr std::size_t kDateTimeChars = 19;  // "YYYY-MM-DD HH:MM:SS"
  const std::size_t utc = text.find("UTC");
  if (utc == std::string_view::npos) return std::nullopt;
  // Walked back from "UTC": blanks, then a fraction if there is one, then the date and time.
  std::size_t end = utc;
  while (end > 0 && IsBlank(text[end - 1])) --end;
  std::size_t digits = end;
  while (digits > 0 && IsDigit(text[digits - 1])) --digits;
  // The digits are a fraction only when a "." precedes them; otherwise they are the seconds and
  // the time ends at end.
  const bool fraction = digits > 0 && digits < end && text[digits - 1] == '.';
  const std::size_t time_end = fraction ? digits - 1 : end;
  if (time_end < kDateTimeChars) return std::nullopt;
  const std::size_t begin = time_end - kDateTimeChars;
  // The date is taken as exactly the 19 characters before the time's end, so without this a
  // five-digit year would be read from its last four digits.
  if (begin > 0 && IsDigit(text[begin - 1])) return std::nullopt;

  // The cursor spans date to fraction, trailing blanks excluded, so AtEnd below rejects anything
  // else left over.
  Cursor c{text.substr(begin, end - begin)};
  CivilTime t;
  ReadDate(c, t);
  if (!TakeDateTimeSeparator(c)) return std::nullopt;
  t.hour = c.Number(2);
  c.Expect(':');
  t.minute = c.Number(2);
  c.Expect(':');
  t.second = c.Number(2);
  t.ms = c.Fraction();
  if (!c.ok || !c.AtEnd()) return std::nullopt;
  return Milliseconds(t);
}

std::optional<std::int64_t> TypedUtcMilliseconds(std::string_view text) {
  text = Trimmed(text, kLineBlanks);
  if (text.ends_with("UTC")) text.remove_suffix(3);
  // Trimmed again so "2013-01-02 03:04 UTC" loses the blank that stood before "UTC".
  text = TrimmedBack(text, kLineBlanks);

  Cursor c{text};
  CivilTime t;
  ReadDate(c, t);
  // A date alone leaves the clock at 0: "2013-01-02" is that day's midnight; any other text after
  // the date fails AtEnd.
  if (c.ok && TakeDateTimeSeparator(c)) {
    t.hour = c.Number(2);
    c.Expect(':');
    t.minute = c.Number(2);
    // Seconds and fraction are optional; "03:04" reads as 03:04:00.000.
    if (c.Take(':')) {
      t.second = c.Number(2);
      t.ms = c.Fraction();
    }
  }
  if (!c.ok || !c.AtEnd()) return std::nullopt;
  return Milliseconds(t);
}

std::string_view ShownTimestamp(std::string_view timestamp) {
  return Trimmed(timestamp, kShownTimestampBlanks);
}

std::string_view TimestampClock(std::string_view timestamp) {
  constexpr std::size_t kClockAt = 11;  // "YYYY-MM-DD "
  constexpr std::size_t kClockChars = 8;  // "HH:MM:SS"
  const std::string_view t = TrimmedFront(timestamp, kLayoutBlanks);
  // The character between date and clock is not checked, so a "T" passes as well as a blank.
  if (t.size() < kClockAt + kClockChars || t[4] != '-' || t[7] != '-' || t[13] != ':' ||
      t[16] != ':') {
    return {};
  }
  // Only the clock's digits are checked (hours at 11, minutes at 14, seconds at 17), not the
  // date's.
  for (std::size_t at : {kClockAt, kClockAt + 3, kClockAt + 6}) {
    if (!IsDigit(t[at]) || !IsDigit(t[at + 1])) return {};
  }
  return t.substr(kClockAt, kClockChars);
}

std::string ChartRowLabel(std::string_view timestamp, std::int64_t n) {
  constexpr std::size_t kHoursAndMinutes = 5;  // "HH:MM"
  const std::string_view clock = TimestampClock(timestamp);
  if (clock.empty()) return std::to_string(n);
  return std::string(clock.substr(0, kHoursAndMinutes));
}

}  // namespace veskar1
