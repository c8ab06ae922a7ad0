// Reading the text of timestamp frames.
#include "decoder/timestamp_frame.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>

#include "decoder/compact_timestamp.h"
#include "decoder/timestamp_text.h"

namespace veskar1 {

namespace {

constexpr std::string_view kUtc = "UTC";
// A text timestamp keeps this many characters before "UTC".
constexpr std::size_t kCharsBeforeUtc = 25;
// A binary timestamp frame: the command byte and a big-endian count of milliseconds since 1970.
constexpr std::size_t kBinaryTimestampLength = 1 + 8;

void AppendLatin1(std::string& out, std::uint8_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

void Latin1ToUtf8(Bytes bytes, std::string& out) {
  out.clear();
  if (std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t c) { return c < 0x80; })) {
    out.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return;
  }
  out.reserve(2 * bytes.size());
  for (std::uint8_t c : bytes) AppendLatin1(out, c);
}

// The date and time of ms since 1970 (floored to the day before 1970), in a printf pattern that
// takes year, month, day, hour, minute, second and millisecond.
std::string FormatUtc(std::int64_t ms, const char* pattern) {
  auto [days, rest] = SplitUtcDay(ms);
  const CivilDate date = CivilFromDays(days);
  const auto millis = static_cast<unsigned>(rest % 1000);
  rest /= 1000;
  char text[64];
  std::snprintf(text, sizeof text, pattern, static_cast<long long>(date.year), date.month, date.day,
                static_cast<unsigned>(rest / 3600), static_cast<unsigned>(rest / 60 % 60),
                static_cast<unsigned>(rest % 60), millis);
  return text;
}

// UtcMillisecondsText written into out, whose memory is reused.
void WriteUtcMillisecondsText(std::uint64_t ms, std::string& out) {
  // Counts past the int64 range are beyond any date the text can hold anyway.
  const auto signed_ms = static_cast<std::int64_t>(std::min<std::uint64_t>(ms, INT64_MAX));
  // The years of four digits, every time a receiver writes, without printf's cost: a log with a
  // binary timestamp before every frame renders a million of them.
  if (const auto code = CompactTimestampCode(signed_ms, TimestampShape::kMilliseconds)) {
    std::array<char, kMaxCompactTimestampChars> text;
    out.assign(text.data(), RenderCompactTimestamp(*code, text));
    return;
  }
  out = FormatUtc(signed_ms, "%04lld-%02u-%02u %02u:%02u:%02u.%03u UTC");
}

}  // namespace

std::string UtcMillisecondsText(std::uint64_t ms) {
  std::string text;
  WriteUtcMillisecondsText(ms, text);
  return text;
}

std::string IsoUtcText(std::int64_t ms) {
  return FormatUtc(ms, "%04lld-%02u-%02uT%02u:%02u:%02u.%03uZ");
}

std::string TimestampText(Bytes frame) {
  std::string text;
  TimestampText(frame, text);
  return text;
}

void TimestampText(Bytes frame, std::string& out) {
  // A binary count's top byte is 0 for any date before the year 10889, while text never starts
  // with NUL; telling them apart this way first matters because a count's bytes can spell "UTC"
  // (00 00 01 55 54 43 .. is 2016-06-15 13:32 UTC).
  if (frame.size() == kBinaryTimestampLength && frame[1] == 0) {
    std::uint64_t ms = 0;
    for (std::size_t i = 1; i < kBinaryTimestampLength; ++i) ms = (ms << 8) | frame[i];
    WriteUtcMillisecondsText(ms, out);
    return;
  }
  const std::string_view text(reinterpret_cast<const char*>(frame.data()), frame.size());
  const std::size_t utc = text.find(kUtc);
  if (utc == std::string_view::npos) {
    out.clear();
    return;
  }
  // Fewer than 25 characters before "UTC": the whole text is kept.
  const std::size_t begin = utc >= kCharsBeforeUtc ? utc - kCharsBeforeUtc : 0;
  Latin1ToUtf8(frame.subspan(begin, std::min(frame.size() - begin, kMaxTimestampChars)), out);
}

}  // namespace veskar1
