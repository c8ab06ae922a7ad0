// The window's judgement of its records without the window: which pass a step goes to, the pass
// a record belongs to and the span that shows it, red at a record, the status line's words and
// when live reception counts as stale.
#include "analysis/analysis_views.h"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>
#include <utility>

#include "test_support.h"

namespace veskar1 {
namespace {

using testing_support::AppendValues;
using testing_support::PrintTo;
using testing_support::ValuesWith;

constexpr std::int64_t k0941 = 1385890860000;  // 2013-12-01 09:41:00 UTC
constexpr std::int64_t k1111 = k0941 + 90 * 60'000;
constexpr int kLimited = 16;

// Pass 0: records 1-4 at 09:41:00; record 5 without a usable time; pass 1: records 6-9, 15 s
// apart from 11:11:00. Value 16 is yellow at record 2 and red at record 3.
class Judged : public ::testing::Test {
 protected:
  void SetUp() override {
    const double readings[] = {200, 350, 450, 200};
    store_.SetTimestamp("2013-12-01 09:41:00.000 UTC");
    for (double r : readings) AppendValues(store_, ValuesWith({{kLimited, r}}));
    store_.SetTimestamp("no time");
    AppendValues(store_, ValuesWith({{kLimited, 200}}));
    for (int s = 0; s < 60; s += 15) {
      store_.SetTimestamp("2013-12-01 11:11:" + std::to_string(s + 100).substr(1) + ".000 UTC");
      AppendValues(store_, ValuesWith({{kLimited, 200}}));
    }
    views_.SetLimits(ParseLimits("16; 50; 100; 300; 400\n", "limits.txt").set);
    views_.Follow(store_.RecordCount(), true);
  }
  RecordStore store_;
  AnalysisViews views_{store_};
};

struct StepCase {
  const char* name;
  std::int64_t from;
  int step;
  std::optional<int> pass;
};
const StepCase kStepCases[] = {
    {"within the first, on", 2, +1, 1},  {"within the first, back", 2, -1, std::nullopt},
    {"within the last, back", 7, -1, 0}, {"within the last, on", 7, +1, std::nullopt},
    {"between, on", 5, +1, 1},           {"between, back", 5, -1, 0},
    {"before any taken in", 0, +1, 0},   {"past the last record, back", 99, -1, 1},
};

class Stepping : public Judged, public ::testing::WithParamInterface<StepCase> {};

TEST_P(Stepping, GoesToTheNeighbouringPass) {
  const StepCase& c = GetParam();
  EXPECT_EQ(views_.SteppedPass(c.from, c.step), c.pass);
}

INSTANTIATE_TEST_SUITE_P(Passes, Stepping, ::testing::ValuesIn(kStepCases), [](const auto& info) {
  std::string name = info.param.name;
  for (char& ch : name) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  return name;
});

TEST_F(Judged, RecordsBelongToTheirPassAndUntimedOnesToNone) {
  EXPECT_EQ(views_.PassOf(1), 0);
  EXPECT_EQ(views_.PassOf(4), 0);
  EXPECT_EQ(views_.PassOf(5), std::nullopt);
  EXPECT_EQ(views_.PassOf(9), 1);
  EXPECT_EQ(views_.PassOf(10), std::nullopt);
}

TEST_F(Judged, APassSpansItsTimesWithAMargin) {
  RecordTimes times(store_);
  times.Update();
  const TimeAxis axis(times);
  // A pass of one instant still gets 30 s either side; a longer one a fiftieth of its length.
  const auto instant = views_.PassSpan(0, axis);
  ASSERT_TRUE(instant);
  EXPECT_DOUBLE_EQ(instant->first, k0941 / 1000.0 - 30);
  EXPECT_DOUBLE_EQ(instant->second, k0941 / 1000.0 + 30);
  const auto longer = views_.PassSpan(1, axis);
  ASSERT_TRUE(longer);
  EXPECT_DOUBLE_EQ(longer->first, k1111 / 1000.0 - 45.0 / 50);
  EXPECT_DOUBLE_EQ(longer->second, k1111 / 1000.0 + 45 + 45.0 / 50);
  EXPECT_EQ(views_.PassSpan(2, axis), std::nullopt);
  EXPECT_EQ(views_.PassSpan(-1, axis), std::nullopt);
}

TEST_F(Judged, APassSpansTheRecordsDrawnAfterItsLastTimestamp) {
  // Three more records under the last timestamp of pass 1 are drawn 15 s apart after it, as the
  // records before them came: the pass's span reaches the last of them.
  for (int i = 0; i < 3; ++i) AppendValues(store_, ValuesWith({{kLimited, 200}}));
  views_.Follow(store_.RecordCount(), true);
  RecordTimes times(store_);
  times.Update();
  const TimeAxis axis(times);
  const auto span = views_.PassSpan(1, axis);
  ASSERT_TRUE(span);
  const double last_x = k1111 / 1000.0 + 45 + 3 * 15;
  EXPECT_DOUBLE_EQ(axis.RecordX(store_.RecordCount()).value_or(0), last_x);
  EXPECT_DOUBLE_EQ(span->second, last_x + 90.0 / 50);
  EXPECT_EQ(StatsByTime(ValueBlocks(store_, kLimited), axis, span->first, span->second).count, 7);
}

TEST_F(Judged, RedOnlyWhereAValueIsRed) {
  EXPECT_FALSE(views_.AnyRedAt(2));  // yellow
  EXPECT_TRUE(views_.AnyRedAt(3));
  EXPECT_FALSE(views_.AnyRedAt(4));
  EXPECT_FALSE(views_.AnyRedAt(0));   // no record
  EXPECT_FALSE(views_.AnyRedAt(99));  // not taken in
  EXPECT_EQ(views_.OutOfLimitsAt(3), 1);
  EXPECT_EQ(views_.OutOfLimitsAt(4), 0);
}

TEST(StatusWords, CountOfValuesOutOfLimits) {
  EXPECT_EQ(OutOfLimitsText(0, true), "all values within limits");
  EXPECT_EQ(OutOfLimitsText(1, true), "1 value out of limits");
  EXPECT_EQ(OutOfLimitsText(3, true), "3 values out of limits");
  EXPECT_EQ(OutOfLimitsText(2, false), "");
}

TEST(Staleness, StaleOnceTheMinutesAreOver) {
  constexpr std::int64_t kTwentyMinutes = 20 * 60'000;
  EXPECT_FALSE(IsStale(k0941, k0941 + kTwentyMinutes - 1, 20));
  EXPECT_TRUE(IsStale(k0941, k0941 + kTwentyMinutes, 20));
  EXPECT_TRUE(IsStale(k0941, k0941, 0));  // no minutes: stale at once
}

}  // namespace
}  // namespace veskar1
