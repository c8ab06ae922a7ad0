// Reading dates and times from timestamp texts and typed texts; the run index of a store.
#include "views/record_time.h"

#include <algorithm>
#include <cstring>

namespace veskar1 {

namespace {

constexpr std::int64_t kMsPerSecond = 1000;
constexpr std::int64_t kMsPerDay = 86'400'000;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Reads texts left to right; each step either takes what it expects or leaves `ok` false.
struct Cursor {
  std::string_view s;
  std::size_t at = 0;
  bool ok = true;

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
      if (digits < 3) ms = ms * 10 + (s[at] - '0');
    }
    if (digits == 0) ok = false;
    for (; digits < 3; ++digits) ms *= 10;
    return ms;
  }
};

struct CivilTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, ms = 0;
};

void ReadDate(Cursor& c, CivilTime& t) {
  t.year = c.Number(4);
  c.Expect('-');
  t.month = c.Number(2);
  c.Expect('-');
  t.day = c.Number(2);
}

bool TakeDateTimeSeparator(Cursor& c) { return c.Take(' ') || c.Take('T'); }

std::optional<std::int64_t> Milliseconds(const CivilTime& t) {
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
  if (day > kMonthDays[month - 1] + (month == 2 && leap ? 1 : 0)) return std::nullopt;
  // H. Hinnant's days_from_civil: years counted from March, so the leap day ends a year.
  const std::int64_t y = year - (month <= 2 ? 1 : 0);
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned mp = static_cast<unsigned>(month > 2 ? month - 3 : month + 9);
  const unsigned doy = (153 * mp + 2) / 5 + static_cast<unsigned>(day) - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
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
  const bool fraction = digits > 0 && digits < end && text[digits - 1] == '.';
  const std::size_t time_end = fraction ? digits - 1 : end;
  if (time_end < kDateTimeChars) return std::nullopt;
  const std::size_t begin = time_end - kDateTimeChars;
  if (begin > 0 && IsDigit(text[begin - 1])) return std::nullopt;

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
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  if (text.ends_with("UTC")) text.remove_suffix(3);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);

  Cursor c{text};
  CivilTime t;
  ReadDate(c, t);
  if (c.ok && TakeDateTimeSeparator(c)) {
    t.hour = c.Number(2);
    c.Expect(':');
    t.minute = c.Number(2);
    if (c.Take(':')) {
      t.second = c.Number(2);
      t.ms = c.Fraction();
    }
  }
  if (!c.ok || !c.AtEnd()) return std::nullopt;
  return Milliseconds(t);
}

void RecordTimes::Reset() {
  runs_.clear();
  runs_.shrink_to_fit();
  count_ = 0;
  untimed_ = 0;
  last_id_ = 0;
}

void RecordTimes::Update() {
  const std::int64_t published = store_.RecordCount();
  for (std::int64_t n = count_ + 1; n <= published; ++n) {
    // Ids are only compared, so their byte order does not matter here.
    std::uint32_t id;
    std::memcpy(&id, store_.Record(n).timestamp_id.data(), sizeof id);
    if (runs_.empty() || id != last_id_) {
      const auto time = TimestampMilliseconds(store_.Timestamp(n));
      runs_.push_back({n, time.value_or(kNoTime)});
      last_id_ = id;
    }
    if (runs_.back().time == kNoTime) ++untimed_;
  }
  count_ = std::max(count_, published);
}

std::size_t RecordTimes::RunOf(std::int64_t n) const {
  const auto after = std::upper_bound(runs_.begin(), runs_.end(), n,
                                      [](std::int64_t m, const Run& run) { return m < run.first; });
  return static_cast<std::size_t>(after - runs_.begin()) - 1;
}

std::optional<std::int64_t> RecordTimes::Time(std::int64_t n) const {
  const std::int64_t t = runs_[RunOf(n)].time;
  if (t == kNoTime) return std::nullopt;
  return t;
}

std::int64_t RecordTimes::FirstAtOrAfter(std::int64_t t) const {
  // A run's first record is the first record of its time in that run, so the first run (in
  // record order) at or after t starts with the answer. kNoTime is below every target.
  for (const Run& run : runs_) {
    if (run.time != kNoTime && run.time >= t) return run.first;
  }
  return 0;
}

}  // namespace veskar1
