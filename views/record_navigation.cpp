// "Go to" and keyboard stepping.
#include "views/record_navigation.h"

#include <algorithm>

#include "decoder/text_trim.h"
#include "decoder/timestamp_frame.h"

namespace veskar1 {

namespace {

// Longer numbers name no record a store can hold, and would overflow.
constexpr std::size_t kMaxRecordDigits = 12;

// Empty text is rejected, so "#" alone fails as a number and goes on to the time parse.
bool AllDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

GoToResult GoToNumber(std::string_view digits, std::int64_t count) {
  const std::string range =
      count > 0 ? " (records 1 to " + std::to_string(count) + ")" : " (no records are loaded)";
  // The digits are summed only when there are few enough to fit in n. A longer string leaves n at
  // 0, so "0", "00" and 13 digits all fail the same check.
  std::int64_t n = 0;
  if (digits.size() <= kMaxRecordDigits) {
    for (char c : digits) n = n * 10 + (c - '0');
  }
  if (n < 1 || n > count || digits.size() > kMaxRecordDigits) {
    return {0, "No record " + std::string(digits) + range};
  }
  return {n, {}};
}

}  // namespace

GoToResult GoTo(std::string_view text, RecordTimes& times) {
  // After Update, Count is every record the store has, so all published records are taken in and
  // searched.
  times.Update();
  return GoTo(text, times, times.Count());
}

GoToResult GoTo(std::string_view text, RecordTimes& times, std::int64_t published) {
  times.Update(published);
  text = Trimmed(text, kLineBlanks);
  // A leading '#' is stripped only for the number. "#2013-12-01" is not all digits, so the time
  // parse sees the text with its '#'.
  const std::string_view number = text.starts_with('#') ? text.substr(1) : text;
  if (AllDigits(number)) return GoToNumber(number, times.Count());
  const auto t = TypedUtcMilliseconds(text);
  if (!t) {
    std::string error = "\"";
    error.append(text).append("\" is neither a record number nor a UTC time such as ");
    error += "2013-12-01 09:41";
    return {0, error};
  }
  const std::int64_t n = times.FirstAtOrAfter(*t);
  if (n == 0) {
    // A time before 1970 cannot go through the unsigned formatter, so the typed text is echoed
    // instead.
    const std::string when =
        *t >= 0 ? UtcMillisecondsText(static_cast<std::uint64_t>(*t)) : std::string(text);
    return {0, "No record at or after " + when};
  }
  return {n, {}};
}

std::int64_t SteppedRecord(std::int64_t current, std::int64_t count, StepKey key,
                           std::int64_t page) {
  if (count <= 0) return 0;
  // Clamping first brings an outside current inside: current 0 with kRight gives 2.
  current = std::clamp<std::int64_t>(current, 1, count);
  page = std::max<std::int64_t>(page, 1);
  std::int64_t to = current;
  switch (key) {
    case StepKey::kLeft:
      to = current - 1;
      break;
    case StepKey::kRight:
      to = current + 1;
      break;
    case StepKey::kPageUp:
      // Subtracting at most current keeps `to` at 0 or above, and the final clamp lifts it to 1. A
      // page of 10 from record 4 goes to 1.
      to = current - std::min(page, current);
      break;
    case StepKey::kPageDown:
      to = current + std::min(page, count);
      break;
    case StepKey::kHome:
      to = 1;
      break;
    case StepKey::kEnd:
      to = count;
      break;
  }
  // This clamp also stops kLeft at 1 and kRight at count.
  return std::clamp<std::int64_t>(to, 1, count);
}

}  // namespace veskar1
