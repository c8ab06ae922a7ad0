// The texts of the chart's time labels: precise enough that neighbouring labels differ, dated once
// the view spans more than a day, never a text twice side by side; and the record axis showing
// one kind of label, times or record numbers, never both.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "decoder/timestamp_text.h"
#include "views/axis_labels.h"

namespace veskar1 {
namespace {

constexpr std::int64_t kSecond = 1000;
constexpr std::int64_t kMinute = 60 * kSecond;
constexpr std::int64_t kHour = 60 * kMinute;
constexpr std::int64_t kDay = 24 * kHour;

std::int64_t At(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
  return *DaysFromCivil(year, month, day) * kDay + hour * kHour + minute * kMinute +
         second * kSecond;
}

// count ticks from first, step apart.
std::vector<std::int64_t> Even(std::int64_t first, std::int64_t step, int count) {
  std::vector<std::int64_t> ms;
  for (int i = 0; i < count; ++i) ms.push_back(first + i * step);
  return ms;
}

// Passes of `records` labelled records each, `inside` apart, the passes `between` apart.
std::vector<std::int64_t> Passes(std::int64_t first, int passes, int records, std::int64_t inside,
                                 std::int64_t between) {
  std::vector<std::int64_t> ms;
  for (int p = 0; p < passes; ++p) {
    for (int r = 0; r < records; ++r) ms.push_back(first + p * between + r * inside);
  }
  return ms;
}

struct TimeLabelCase {
  const char* name;
  std::vector<std::int64_t> ms;
  TimeLabelForm form;
  std::vector<std::string> first_labels;  // the labels from the left, as many as given
};

const TimeLabelCase kTimeLabelCases[] = {
    {"SecondsApart", Even(At(2026, 12, 13, 4, 55, 0), 5 * kSecond, 12), TimeLabelForm::kSecond,
     {"04:55:00", "04:55:05", "04:55:10"}},
    // Ticks 20 s apart read alike in minutes one pair in three: seconds are needed.
    {"TwentySecondsApart", Even(At(2026, 12, 13, 4, 55, 0), 20 * kSecond, 15),
     TimeLabelForm::kSecond, {"04:55:00", "04:55:20", "04:55:40", "04:56:00"}},
    {"MinutesApart", Even(At(2026, 12, 13, 4, 50), 2 * kMinute, 15), TimeLabelForm::kMinute,
     {"04:50", "04:52", "04:54"}},
    {"HoursApart", Even(At(2026, 12, 13, 1, 30), 90 * kMinute, 14), TimeLabelForm::kMinute,
     {"01:30", "03:00", "04:30"}},
    // 33 hours: more than a day, so dated; ticks hours apart need the time too.
    {"HoursApartOverADay", Even(At(2026, 12, 13, 6), 3 * kHour, 12), TimeLabelForm::kDateMinute,
     {"12-13\n06:00", "12-13\n09:00"}},
    {"DaysApart", Even(At(2026, 12, 1, 4, 37), kDay, 12), TimeLabelForm::kDate,
     {"12-01\n2026", "12-02\n2026", "12-03\n2026"}},
    {"SixMonths", Even(At(2026, 7, 1, 4, 37), 13 * kDay, 14), TimeLabelForm::kDate,
     {"07-01\n2026", "07-14\n2026", "07-27\n2026", "08-09\n2026"}},
    {"FiveYears", Even(At(2022, 1, 1, 9, 45), 130 * kDay, 14), TimeLabelForm::kDate,
     {"01-01\n2022", "05-11\n2022", "09-18\n2022"}},
    // Zoomed on three passes over two days: labels seconds apart inside a pass, so the dated form
    // keeps the seconds.
    {"ThreePassesOverTwoDays", Passes(At(2026, 12, 12, 9, 45, 3), 3, 5, 7 * kSecond, 20 * kHour),
     TimeLabelForm::kDateSecond, {"12-12\n09:45:03", "12-12\n09:45:10"}},
    // Four months of passes, a label every eight days.
    {"FourMonthsOfPasses", Passes(At(2026, 8, 1, 4, 37), 15, 1, 0, 8 * kDay), TimeLabelForm::kDate,
     {"08-01\n2026", "08-09\n2026", "08-17\n2026"}},
    // Records under one receiver timestamp share its second: blank after the first.
    {"SameSecond", {At(2026, 12, 13, 4, 55, 7), At(2026, 12, 13, 4, 55, 7) + 400,
                    At(2026, 12, 13, 4, 56, 30)},
     TimeLabelForm::kMinute, {"04:55", "", "04:56"}},
    // A burst where a few neighbours share a minute: most differ, so minutes, the repeat blank.
    {"BurstBlanksTheRepeat", {At(2026, 12, 13, 4, 0), At(2026, 12, 13, 5, 0),
                              At(2026, 12, 13, 5, 0, 30), At(2026, 12, 13, 6, 0),
                              At(2026, 12, 13, 7, 0)},
     TimeLabelForm::kMinute, {"04:00", "05:00", "", "06:00", "07:00"}},
    {"BeforeNineteenSeventy", Even(At(1969, 12, 31, 23, 59, 58), kSecond, 3),
     TimeLabelForm::kSecond, {"23:59:58", "23:59:59", "00:00:00"}},
    {"LeapDay", Even(At(2024, 2, 27), kDay, 4), TimeLabelForm::kDate,
     {"02-27\n2024", "02-28\n2024", "02-29\n2024", "03-01\n2024"}},
    {"OneTick", {At(2026, 12, 13, 4, 55, 7)}, TimeLabelForm::kMinute, {"04:55"}},
    {"NoTicks", {}, TimeLabelForm::kMinute, {}},
};

class TimeLabelTexts : public testing::TestWithParam<TimeLabelCase> {};

TEST_P(TimeLabelTexts, DifferFromTheirNeighbours) {
  const TimeLabelCase& c = GetParam();
  const std::int64_t span = c.ms.empty() ? 0 : c.ms.back() - c.ms.front();
  EXPECT_EQ(ChooseTimeLabelForm(c.ms, span), c.form);
  const std::vector<std::string> labels = TimeLabels(c.ms, span);
  ASSERT_EQ(labels.size(), c.ms.size());
  for (std::size_t i = 0; i < c.first_labels.size(); ++i) {
    EXPECT_EQ(labels[i], c.first_labels[i]) << "label " << i;
  }
  for (std::size_t i = 1; i < labels.size(); ++i) {
    if (!labels[i].empty()) {
      EXPECT_NE(labels[i], labels[i - 1]) << "label " << i;
    }
  }
  // A view of more than a day dates its labels (the date is on the first line).
  const bool dated = span > kDatedSpanMs;
  for (const std::string& label : labels) {
    if (!label.empty()) {
      EXPECT_EQ(label.find('-') != std::string::npos, dated) << label;
    }
  }
}
INSTANTIATE_TEST_SUITE_P(Chart, TimeLabelTexts, testing::ValuesIn(kTimeLabelCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct RoundTicksCase {
  const char* name;
  std::int64_t low, high;
  std::int64_t step;
  std::vector<std::string> labels;  // every label, or the first ones when `all` is false
  bool all = true;
};

const RoundTicksCase kRoundTicksCases[] = {
    // A ten-minute pass: 2 minutes, never the 2.5 minutes that label 09:47 at 09:47:30.
    {"TenMinutePass", At(2013, 12, 1, 9, 40, 47), At(2013, 12, 1, 9, 50, 59), 2 * kMinute,
     {"09:42", "09:44", "09:46", "09:48", "09:50"}},
    {"TenSeconds", At(2026, 12, 13, 4, 55, 3) + 250, At(2026, 12, 13, 4, 55, 13) + 250,
     2 * kSecond, {"04:55:04", "04:55:06", "04:55:08", "04:55:10", "04:55:12"}},
    {"OneMinute", At(2026, 12, 13, 4, 55, 7), At(2026, 12, 13, 4, 56, 7), 10 * kSecond,
     {"04:55:10", "04:55:20", "04:55:30", "04:55:40", "04:55:50", "04:56:00"}},
    {"ThreeMinutes", At(2026, 12, 13, 4, 55), At(2026, 12, 13, 4, 58), 30 * kSecond,
     {"04:55:00", "04:55:30", "04:56:00"}, false},
    {"AnHour", At(2026, 12, 13, 4, 7), At(2026, 12, 13, 5, 7), 10 * kMinute,
     {"04:10", "04:20", "04:30", "04:40", "04:50", "05:00"}},
    {"FiveHours", At(2026, 12, 13, 1, 7), At(2026, 12, 13, 6, 7), kHour,
     {"02:00", "03:00", "04:00", "05:00", "06:00"}},
    {"TwentyHours", At(2026, 12, 13, 1, 7), At(2026, 12, 13, 21, 7), 3 * kHour,
     {"03:00", "06:00", "09:00", "12:00", "15:00", "18:00", "21:00"}},
    // Past a day the labels are dated.
    {"TwoDays", At(2026, 12, 12, 1, 7), At(2026, 12, 14, 1, 7), 6 * kHour,
     {"12-12\n06:00", "12-12\n12:00"}, false},
    {"AFortnight", At(2026, 12, 1, 12), At(2026, 12, 15, 12), 2 * kDay,
     {"12-03\n2026", "12-05\n2026"}, false},
    {"SixMonths", At(2026, 7, 1, 4, 37), At(2026, 12, 28), 20 * kDay, {"07-06\n2026"}, false},
    {"FiveYears", At(2022, 1, 1, 9, 45), At(2027, 1, 1), 200 * kDay, {"01-08\n2022"}, false},
    // The last second of 1969 and the first of 1970 are whole seconds alike.
    {"AcrossNineteenSeventy", At(1969, 12, 31, 23, 59, 57), At(1970, 1, 1, 0, 0, 3), kSecond,
     {"23:59:57", "23:59:58", "23:59:59", "00:00:00", "00:00:01", "00:00:02", "00:00:03"}},
    {"NoSpan", At(2026, 12, 13, 4, 55, 7), At(2026, 12, 13, 4, 55, 7), kSecond, {"04:55:07"}},
    {"BetweenTwoSeconds", At(2026, 12, 13, 4, 55, 7) + 100, At(2026, 12, 13, 4, 55, 7) + 900,
     kSecond, {}},
    {"Reversed", At(2026, 12, 13, 5), At(2026, 12, 13, 4), 0, {}},
};

class RoundTicks : public testing::TestWithParam<RoundTicksCase> {};

TEST_P(RoundTicks, AreExactTimesAtARoundStep) {
  const RoundTicksCase& c = GetParam();
  const TimeTicks ticks = RoundTimeTicks(c.low, c.high);
  EXPECT_EQ(ticks.step_ms, c.step);
  ASSERT_EQ(ticks.labels.size(), ticks.ms.size());
  if (c.all) {
    EXPECT_EQ(ticks.labels, c.labels);
  } else {
    ASSERT_GE(ticks.labels.size(), c.labels.size());
    EXPECT_EQ(std::vector<std::string>(ticks.labels.begin(),
                                       ticks.labels.begin() + static_cast<long>(c.labels.size())),
              c.labels);
  }
  for (std::size_t i = 0; i < ticks.ms.size(); ++i) {
    EXPECT_GE(ticks.ms[i], c.low);
    EXPECT_LE(ticks.ms[i], c.high);
    EXPECT_EQ(ticks.ms[i] % c.step, 0) << ticks.labels[i];
    if (i > 0) EXPECT_EQ(ticks.ms[i] - ticks.ms[i - 1], c.step);
  }
}
INSTANTIATE_TEST_SUITE_P(Chart, RoundTicks, testing::ValuesIn(kRoundTicksCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Spans up to what an int64 of milliseconds holds still get a step and end their ticks.
TEST(RoundTicksEdges, HugeSpansStayFinite) {
  EXPECT_GT(TimeTickStep(INT64_MAX), 0);
  const TimeTicks ticks = RoundTimeTicks(INT64_MIN / 2, INT64_MAX / 2);
  EXPECT_LE(ticks.ms.size(), 30u);
  EXPECT_FALSE(ticks.ms.empty());
}

struct RecordLabelCase {
  const char* name;
  std::vector<std::int64_t> rows;
  std::vector<std::optional<std::int64_t>> times;
  std::vector<std::string> labels;
};

const std::int64_t kMorning = At(2026, 12, 13, 11, 24, 0);

const RecordLabelCase kRecordLabelCases[] = {
    {"AllTimed", {1, 2, 3}, {kMorning, kMorning + kMinute, kMorning + 2 * kMinute},
     {"11:24", "11:25", "11:26"}},
    // Records of a followed session before its first timestamp: numbers throughout, not "1 2 3
    // 11:24".
    {"SomeUntimedGiveNumbers", {1, 2, 3, 4}, {std::nullopt, std::nullopt, std::nullopt, kMorning},
     {"1", "2", "3", "4"}},
    {"OneUntimedAmongMany", {100, 200, 300}, {kMorning, std::nullopt, kMorning + kHour},
     {"100", "200", "300"}},
    {"NoneTimed", {5, 10}, {std::nullopt, std::nullopt}, {"5", "10"}},
    // Records spread over days are dated, as their span is.
    {"SpanOfDays", {10, 20, 30}, {kMorning, kMorning + 2 * kDay, kMorning + 4 * kDay},
     {"12-13\n2026", "12-15\n2026", "12-17\n2026"}},
    // Times that run backwards (a second file, a clock set back) still span their extremes.
    {"BackwardsClock", {1, 2}, {kMorning + 3 * kDay, kMorning}, {"12-16\n2026", "12-13\n2026"}},
    {"Empty", {}, {}, {}},
};

class RecordLabels : public testing::TestWithParam<RecordLabelCase> {};

TEST_P(RecordLabels, OneKindOnTheAxis) {
  const RecordLabelCase& c = GetParam();
  EXPECT_EQ(RecordAxisLabels(c.rows, c.times), c.labels);
}
INSTANTIATE_TEST_SUITE_P(Chart, RecordLabels, testing::ValuesIn(kRecordLabelCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace veskar1
