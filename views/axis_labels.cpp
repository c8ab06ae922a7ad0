// Placing of the record axis's labels and the texts of time labels.
#include "views/axis_labels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace veskar1 {

namespace {

constexpr std::int64_t kMsPerSecond = 1000;
constexpr std::int64_t kSecondsPerDay = 86400;
// One pair of neighbours in this many may read alike in the chosen form (its right one is blank).
constexpr std::size_t kAlikePairsAllowed = 4;

constexpr std::array kDatedForms = {TimeLabelForm::kDate, TimeLabelForm::kDateMinute,
                                    TimeLabelForm::kDateSecond};
constexpr std::array kUndatedForms = {TimeLabelForm::kMinute, TimeLabelForm::kSecond};

struct Civil {
  std::int64_t year;
  int month, day, hour, minute, second;
};

// H. Hinnant's civil_from_days, years counted from March so that the leap day ends a year.
Civil CivilOf(std::int64_t ms) {
  const std::int64_t seconds =
      ms >= 0 ? ms / kMsPerSecond : -((-ms + kMsPerSecond - 1) / kMsPerSecond);
  std::int64_t days = seconds / kSecondsPerDay;
  std::int64_t of_day = seconds % kSecondsPerDay;
  if (of_day < 0) {
    of_day += kSecondsPerDay;
    --days;
  }
  const std::int64_t z = days + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned day = doy - (153 * mp + 2) / 5 + 1;
  const unsigned month = mp < 10 ? mp + 3 : mp - 9;
  Civil c;
  c.year = static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2 ? 1 : 0);
  c.month = static_cast<int>(month);
  c.day = static_cast<int>(day);
  c.hour = static_cast<int>(of_day / 3600);
  c.minute = static_cast<int>(of_day / 60 % 60);
  c.second = static_cast<int>(of_day % 60);
  return c;
}

// Whole seconds, so that two times within one second count as the same time.
std::int64_t SecondOf(std::int64_t ms) {
  return ms >= 0 ? ms / kMsPerSecond : -((-ms + kMsPerSecond - 1) / kMsPerSecond);
}

// Pairs of neighbours at least a second apart that read alike in form.
std::size_t AlikePairs(std::span<const std::int64_t> ms, TimeLabelForm form) {
  std::size_t alike = 0;
  for (std::size_t i = 1; i < ms.size(); ++i) {
    if (SecondOf(ms[i]) != SecondOf(ms[i - 1]) &&
        TimeLabelText(ms[i], form) == TimeLabelText(ms[i - 1], form)) {
      ++alike;
    }
  }
  return alike;
}

constexpr std::int64_t kMsPerMinute = 60 * kMsPerSecond;
constexpr std::int64_t kMsPerHour = 60 * kMsPerMinute;
constexpr std::int64_t kMsPerDay = kSecondsPerDay * kMsPerSecond;

// The round steps below the day-steps, which follow from kDaySteps on by tens.
constexpr std::array<std::int64_t, 17> kTimeSteps = {
    1 * kMsPerSecond,  2 * kMsPerSecond,  5 * kMsPerSecond, 10 * kMsPerSecond, 15 * kMsPerSecond,
    30 * kMsPerSecond, 1 * kMsPerMinute,  2 * kMsPerMinute, 5 * kMsPerMinute,  10 * kMsPerMinute,
    15 * kMsPerMinute, 30 * kMsPerMinute, 1 * kMsPerHour,   2 * kMsPerHour,    3 * kMsPerHour,
    6 * kMsPerHour,    12 * kMsPerHour};
constexpr std::array<std::int64_t, 3> kDaySteps = {1, 2, 5};

// The largest multiple of step at or below t.
std::int64_t FloorTo(std::int64_t t, std::int64_t step) {
  const std::int64_t q = t / step;
  return (t % step != 0 && t < 0 ? q - 1 : q) * step;
}

}  // namespace

std::int64_t TimeTickStep(std::int64_t span_ms, int target) {
  const double wanted = static_cast<double>(std::max<std::int64_t>(span_ms, 0)) /
                        static_cast<double>(std::max(target, 1));
  // The step nearest to the wanted one by ratio: the first one past it, or the one before when
  // that is nearer.
  std::int64_t before = kTimeSteps.front();
  const auto nearer = [&](std::int64_t after) {
    return wanted * wanted > static_cast<double>(before) * static_cast<double>(after) ? after
                                                                                      : before;
  };
  for (std::int64_t step : kTimeSteps) {
    if (static_cast<double>(step) >= wanted) return nearer(step);
    before = step;
  }
  // Whole days: 1, 2, 5, 10, 20, 50 ... up to the longest span an int64 of ms can hold.
  for (std::int64_t tens = 1; tens <= INT64_MAX / (kDaySteps.back() * 10 * kMsPerDay); tens *= 10) {
    for (std::int64_t days : kDaySteps) {
      const std::int64_t step = days * tens * kMsPerDay;
      if (static_cast<double>(step) >= wanted) return nearer(step);
      before = step;
    }
  }
  return before;
}

TimeLabelForm TickLabelForm(std::int64_t step_ms, std::int64_t span_ms) {
  const bool dated = span_ms > kDatedSpanMs;
  if (step_ms % kMsPerDay == 0) return TimeLabelForm::kDate;
  if (step_ms % kMsPerMinute == 0)
    return dated ? TimeLabelForm::kDateMinute : TimeLabelForm::kMinute;
  return dated ? TimeLabelForm::kDateSecond : TimeLabelForm::kSecond;
}

TimeTicks RoundTimeTicks(std::int64_t low_ms, std::int64_t high_ms, int target) {
  TimeTicks ticks;
  if (high_ms < low_ms) return ticks;
  const std::int64_t span = high_ms - low_ms;
  ticks.step_ms = TimeTickStep(span, target);
  const TimeLabelForm form = TickLabelForm(ticks.step_ms, span);
  std::int64_t t = FloorTo(low_ms, ticks.step_ms);
  if (t < low_ms) t += ticks.step_ms;
  for (; t <= high_ms; t += ticks.step_ms) {
    ticks.ms.push_back(t);
    ticks.labels.push_back(TimeLabelText(t, form));
    if (t > high_ms - ticks.step_ms) break;  // the next would pass high_ms, or overflow
  }
  return ticks;
}

std::vector<std::int64_t> LabelRows(double low_key, double high_key, std::int64_t count) {
  std::vector<std::int64_t> rows;
  const std::int64_t first = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil(low_key)));
  const std::int64_t last = std::min<std::int64_t>(count, static_cast<std::int64_t>(std::floor(high_key)));
  const std::int64_t visible = last - first + 1;
  if (visible <= 0) return rows;
  const std::int64_t step = visible <= kAllLabelsRows ? 1 : visible / kMinLabels;
  // The first multiple of step at or after the first visible record (record 1 when step is 1).
  std::int64_t n = step == 1 ? first : ((first + step - 1) / step) * step;
  for (; n <= last; n += step) rows.push_back(n);
  return rows;
}

std::string TimeLabelText(std::int64_t ms, TimeLabelForm form) {
  const Civil c = CivilOf(ms);
  char text[48];
  switch (form) {
    case TimeLabelForm::kDate:
      std::snprintf(text, sizeof text, "%02d-%02d\n%04lld", c.month, c.day,
                    static_cast<long long>(c.year));
      break;
    case TimeLabelForm::kDateMinute:
      std::snprintf(text, sizeof text, "%02d-%02d\n%02d:%02d", c.month, c.day, c.hour, c.minute);
      break;
    case TimeLabelForm::kDateSecond:
      std::snprintf(text, sizeof text, "%02d-%02d\n%02d:%02d:%02d", c.month, c.day, c.hour,
                    c.minute, c.second);
      break;
    case TimeLabelForm::kMinute:
      std::snprintf(text, sizeof text, "%02d:%02d", c.hour, c.minute);
      break;
    case TimeLabelForm::kSecond:
      std::snprintf(text, sizeof text, "%02d:%02d:%02d", c.hour, c.minute, c.second);
      break;
  }
  return text;
}

TimeLabelForm ChooseTimeLabelForm(std::span<const std::int64_t> ms, std::int64_t span_ms) {
  const std::span<const TimeLabelForm> forms =
      span_ms > kDatedSpanMs ? std::span<const TimeLabelForm>(kDatedForms)
                             : std::span<const TimeLabelForm>(kUndatedForms);
  const std::size_t pairs = ms.size() > 1 ? ms.size() - 1 : 0;
  for (TimeLabelForm form : forms) {
    if (AlikePairs(ms, form) * kAlikePairsAllowed <= pairs) return form;
  }
  return forms.back();
}

std::vector<std::string> TimeLabels(std::span<const std::int64_t> ms, std::int64_t span_ms) {
  const TimeLabelForm form = ChooseTimeLabelForm(ms, span_ms);
  std::vector<std::string> labels;
  labels.reserve(ms.size());
  std::string previous;
  for (std::int64_t t : ms) {
    std::string text = TimeLabelText(t, form);
    labels.push_back(text == previous ? std::string() : text);
    previous = std::move(text);
  }
  return labels;
}

std::vector<std::string> RecordAxisLabels(std::span<const std::int64_t> rows,
                                          std::span<const std::optional<std::int64_t>> times) {
  std::vector<std::int64_t> timed;
  for (std::size_t i = 0; i < rows.size() && i < times.size(); ++i) {
    if (times[i]) timed.push_back(*times[i]);
  }
  if (timed.empty() || timed.size() < rows.size()) {
    std::vector<std::string> labels;
    labels.reserve(rows.size());
    for (std::int64_t n : rows) labels.push_back(std::to_string(n));
    return labels;
  }
  const auto [low, high] = std::minmax_element(timed.begin(), timed.end());
  return TimeLabels(timed, *high - *low);
}

}  // namespace veskar1
