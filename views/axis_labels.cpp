// Placing of the record axis's labels and the texts of time labels.
#include "views/axis_labels.h"

#include <algorithm>
#include <array>
#include <cmath>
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

}  // namespace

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
