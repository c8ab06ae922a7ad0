// Common timestamp texts as a time and a shape, rendered back on demand.
#include "decoder/compact_timestamp.h"

#include <cstring>
#include <ostream>

#include "decoder/timestamp_text.h"

namespace veskar1 {

namespace {

// A code holds the shape in its low bits and, above them, milliseconds since 0000-01-01 00:00 UTC
// (under 2^49 up to 9999-12-31), so every code is a small non-negative number.
constexpr int kShapeBits = 3;
constexpr std::uint64_t kShapeMask = (std::uint64_t{1} << kShapeBits) - 1;
constexpr std::int64_t kDaysFrom0000To1970 = 719'528;
constexpr std::int64_t kMs0000 = -kDaysFrom0000To1970 * kMsPerDay;
constexpr int kFirstYear = 0;
constexpr std::size_t kDateTimeChars = 19;  // "YYYY-MM-DD HH:MM:SS"
constexpr std::string_view kUtcSuffix = " UTC";

struct ShapeParts {
  bool tab;             // the text begins with a tab (a text frame's command byte)
  int fraction_digits;  // 0, 3, or 4 with the fourth always 0 (tenths of a millisecond)
};
// Indexed by TimestampShape.
constexpr ShapeParts kShapeParts[] = {
    {false, 3}, {false, 4}, {false, 0}, {true, 3}, {true, 4}, {true, 0},
};
constexpr std::size_t kShapeCount = sizeof kShapeParts / sizeof kShapeParts[0];
static_assert(kShapeCount <= kShapeMask + 1);

constexpr std::size_t TextSize(const ShapeParts& shape) {
  return (shape.tab ? 1 : 0) + kDateTimeChars +
         (shape.fraction_digits > 0 ? 1 + static_cast<std::size_t>(shape.fraction_digits) : 0) +
         kUtcSuffix.size();
}
static_assert(TextSize(kShapeParts[static_cast<int>(TimestampShape::kTabReceiver)]) <=
              kMaxCompactTimestampChars);

char* PutDigits(char* out, unsigned value, int digits) {
  for (int i = digits - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  return out + digits;
}

// The shape a text of this size and first byte would have, before its characters are read.
std::optional<TimestampShape> ShapeBySize(std::string_view text) {
  const bool tab = !text.empty() && text.front() == '\t';
  for (std::size_t s = 0; s < kShapeCount; ++s) {
    if (kShapeParts[s].tab == tab && TextSize(kShapeParts[s]) == text.size()) {
      return static_cast<TimestampShape>(s);
    }
  }
  return std::nullopt;
}

// The number in text[at .. at + digits), or -1 when a character is not a digit.
int ReadNumber(std::string_view text, std::size_t at, int digits) {
  int n = 0;
  for (int i = 0; i < digits; ++i) {
    const char c = text[at + static_cast<std::size_t>(i)];
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return n;
}

// Consecutive timestamps of a log nearly always fall on one day, so the last day converted either
// way is kept: per thread, as stores on different threads encode and render on their own.
CivilDate DateOfDay(std::int64_t days) {
  thread_local std::int64_t last_days = 0;
  thread_local CivilDate last_date = CivilFromDays(0);
  if (days != last_days) {
    last_date = CivilFromDays(days);
    last_days = days;
  }
  return last_date;
}

std::optional<std::int64_t> DayOfDate(int year, int month, int day) {
  thread_local int last_key = 1970'01'01;
  thread_local std::optional<std::int64_t> last_days = 0;
  const int key = (year * 100 + month) * 100 + day;  // month and day read as two digits each
  if (key != last_key) {
    last_days = DaysFromCivil(year, month, day);
    last_key = key;
  }
  return last_days;
}

}  // namespace

std::optional<std::uint64_t> CompactTimestampCode(std::int64_t ms, TimestampShape shape) {
  constexpr std::int64_t kDaysFrom1970To10000 = 2'932'897;  // the last year of four digits ends
  constexpr std::int64_t kLastMs = kDaysFrom1970To10000 * kMsPerDay - 1;
  if (ms < kMs0000 || ms > kLastMs) return std::nullopt;
  return (static_cast<std::uint64_t>(ms - kMs0000) << kShapeBits) |
         static_cast<std::uint64_t>(shape);
}

std::int64_t CompactTimestampMilliseconds(std::uint64_t code) {
  return static_cast<std::int64_t>(code >> kShapeBits) + kMs0000;
}

std::size_t RenderCompactTimestamp(std::uint64_t code,
                                   std::array<char, kMaxCompactTimestampChars>& out) {
  const ShapeParts& shape = kShapeParts[code & kShapeMask];
  const std::int64_t ms = CompactTimestampMilliseconds(code);
  const auto [days, ms_of_day] = SplitUtcDay(ms);
  const CivilDate date = DateOfDay(days);
  const auto in_day = static_cast<unsigned>(ms_of_day);
  char* p = out.data();
  if (shape.tab) *p++ = '\t';
  p = PutDigits(p, static_cast<unsigned>(date.year), 4);
  *p++ = '-';
  p = PutDigits(p, date.month, 2);
  *p++ = '-';
  p = PutDigits(p, date.day, 2);
  *p++ = ' ';
  p = PutDigits(p, in_day / 3'600'000, 2);
  *p++ = ':';
  p = PutDigits(p, in_day / 60'000 % 60, 2);
  *p++ = ':';
  p = PutDigits(p, in_day / 1000 % 60, 2);
  if (shape.fraction_digits > 0) {
    *p++ = '.';
    p = PutDigits(p, in_day % 1000, 3);
    if (shape.fraction_digits == 4) *p++ = '0';
  }
  std::memcpy(p, kUtcSuffix.data(), kUtcSuffix.size());
  p += kUtcSuffix.size();
  return static_cast<std::size_t>(p - out.data());
}

std::optional<std::uint64_t> EncodeCompactTimestamp(std::string_view text) {
  const std::optional<TimestampShape> shape = ShapeBySize(text);
  if (!shape) return std::nullopt;
  const ShapeParts& parts = kShapeParts[static_cast<int>(*shape)];
  const std::size_t at = parts.tab ? 1 : 0;
  const int year = ReadNumber(text, at, 4);
  const int month = ReadNumber(text, at + 5, 2);
  const int day = ReadNumber(text, at + 8, 2);
  const int hour = ReadNumber(text, at + 11, 2);
  const int minute = ReadNumber(text, at + 14, 2);
  const int second = ReadNumber(text, at + 17, 2);
  const int ms = parts.fraction_digits > 0 ? ReadNumber(text, at + kDateTimeChars + 1, 3) : 0;
  if (year < kFirstYear || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 ||
      second > 59 || ms < 0) {
    return std::nullopt;  // a leap second (:60) has no time of its own to render back to
  }
  if (month < 0 || day < 0) return std::nullopt;
  const std::optional<std::int64_t> days = DayOfDate(year, month, day);
  if (!days) return std::nullopt;
  const std::int64_t time = *days * kMsPerDay + ((hour * 60 + minute) * 60 + second) * 1000 + ms;
  const std::optional<std::uint64_t> code = CompactTimestampCode(time, *shape);
  if (!code) return std::nullopt;
  // Kept this way only when the rendering is the very text: the separators, the tenth digit and
  // " UTC" are checked here, and any difference the reading above let through.
  std::array<char, kMaxCompactTimestampChars> rendered;
  const std::size_t size = RenderCompactTimestamp(*code, rendered);
  if (std::string_view(rendered.data(), size) != text) return std::nullopt;
  return code;
}

std::ostream& operator<<(std::ostream& out, const StoredTimestamp& t) { return out << t.View(); }

}  // namespace veskar1
