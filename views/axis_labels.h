// The chart's axis labels: which records of the record axis carry one (every record of a short
// range, otherwise 10 to 20 at multiples of a step, so that labels stay put while panning), the
// time axis's ticks at round steps, and the texts of time labels on either axis, precise enough
// that neighbours differ and dated when the view spans days. Plain C++, no Qt.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace veskar1 {

// The record numbers that carry axis labels in [low_key, high_key] among records 1..count: every
// record when at most kAllLabelsRows are visible, otherwise the multiples of a step chosen so that
// 10 to 20 labels show.
inline constexpr int kAllLabelsRows = 20;
inline constexpr int kMinLabels = 10;
std::vector<std::int64_t> LabelRows(double low_key, double high_key, std::int64_t count);

// How a time label shows its time (UTC), coarsest first. A dated label has two lines, the month
// and day over the year or the time, so that it is no wider than a time: ten of them fit side by
// side under a narrow chart.
enum class TimeLabelForm {
  kDate,        // 12-13 / 2026
  kDateMinute,  // 12-13 / 04:55
  kDateSecond,  // 12-13 / 04:55:07
  kMinute,      // 04:55
  kSecond,      // 04:55:07
};

// The text of a time (ms since 1970, UTC) in a form.
std::string TimeLabelText(std::int64_t ms, TimeLabelForm form);

// Views longer than this show dates in their labels.
inline constexpr std::int64_t kDatedSpanMs = std::int64_t{86400} * 1000;

// The form for labels at times ms (in axis order) of a view spanning span_ms: with a date when the
// span passes a day; of those, the coarsest in which neighbouring labels that are at least a
// second apart read differently, allowing one pair in four to read alike (a log's records come
// in bursts: a coarse form where most neighbours differ reads better than the finest).
TimeLabelForm ChooseTimeLabelForm(std::span<const std::int64_t> ms, std::int64_t span_ms);

// The labels at times ms in the chosen form; a label that would read as its left neighbour
// stays empty, so no text shows twice side by side.
std::vector<std::string> TimeLabels(std::span<const std::int64_t> ms, std::int64_t span_ms);

// The time axis's ticks: at multiples (in UTC, from midnight 1970-01-01) of a round step, so that
// every label names its tick's time exactly: 1, 2, 5, 10, 15, 30 s; 1, 2, 5, 10, 15, 30 min; 1, 2,
// 3, 6, 12 h; 1, 2, 5, 10, 20, 50 days and on by tens. The step is the one nearest to a target
// number of ticks over the span (by ratio), and each label is in the form the step needs: seconds
// below a minute, minutes below a day, the date from a day on, dated when the view spans more
// than a day.
struct TimeTicks {
  std::int64_t step_ms = 0;
  std::vector<std::int64_t> ms;     // the ticks in [low_ms, high_ms], in order
  std::vector<std::string> labels;  // one per tick
};
inline constexpr int kTargetTimeTicks = 6;
// The round step for a span of span_ms showing about `target` ticks (at least one second).
std::int64_t TimeTickStep(std::int64_t span_ms, int target = kTargetTimeTicks);
// The label form of ticks step_ms apart in a view of span_ms.
TimeLabelForm TickLabelForm(std::int64_t step_ms, std::int64_t span_ms);
TimeTicks RoundTimeTicks(std::int64_t low_ms, std::int64_t high_ms, int target = kTargetTimeTicks);

// The record axis's labels of records `rows` (in order), given each record's time (none without a
// usable timestamp). One kind on the whole axis: times (as TimeLabels makes them, over the span of
// the labelled times) when every labelled record has one, otherwise every label is the record
// number, as a record without a timestamp has always been labelled.
std::vector<std::string> RecordAxisLabels(std::span<const std::int64_t> rows,
                                          std::span<const std::optional<std::int64_t>> times);

}  // namespace veskar1
