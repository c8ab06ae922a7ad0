// The texts of the chart's time labels: precise enough that neighbouring labels differ, dated once
// the view spans more than a day, never a text twice side by side; and the record axis showing
// one kind of label, times or record numbers, never both.
#include <gtest/gtest.h>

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
