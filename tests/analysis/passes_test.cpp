// Passes over a store: where they begin and end, the packet counter's gaps and missed frames
// (wraps, repeats, reboots), boot counter changes across a pass boundary, records without a
// time, out-of-limits counts after persistence, value statistics, and growth record by record.
#include "analysis/passes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/record_analysis.h"
#include "decoder/catalogue.h"
#include "test_support.h"
#include "tools/kiss_log_writer.h"

namespace veskar1 {
namespace {

using testing_support::AppendValues;
using testing_support::ValuesWith;

constexpr std::int64_t kStartMs = 1385890860000;  // 2013-12-01 09:41:00 UTC
constexpr std::int64_t kUntimed = -1;
constexpr std::int64_t kMinute = 60'000;

struct Rec {
  std::int64_t ms;  // after kStartMs, or kUntimed
  double boot;
  double packet;
};

// Appends records, each under its own timestamp text (an untimed one under a text without a
// date, as a receiver's free text would be).
void Fill(RecordStore& store, const std::vector<Rec>& records, double extra = 0) {
  for (const Rec& r : records) {
    store.SetTimestamp(r.ms == kUntimed ? "no time here"
                                        : tools::UtcText(static_cast<std::uint64_t>(kStartMs + r.ms)));
    AppendValues(store,
                 ValuesWith({{kBootCounter, r.boot}, {kPacketCounter, r.packet}, {16, extra}}));
  }
}

struct Expected {
  std::int64_t records, gaps, missed, boot_changes;
};

struct CounterCase {
  const char* name;
  std::vector<Rec> records;
  std::vector<Expected> passes;
  std::int64_t untimed;
};

const CounterCase kCounterCases[] = {
    {"rising_by_one", {{0, 42, 100}, {15'000, 42, 101}, {30'000, 42, 102}}, {{3, 0, 0, 0}}, 0},
    {"wrap_from_65535_to_0", {{0, 42, 65534}, {1, 42, 65535}, {2, 42, 0}, {3, 42, 1}},
     {{4, 0, 0, 0}}, 0},
    {"fall_without_reboot_is_a_wrap", {{0, 42, 65534}, {1, 42, 2}}, {{2, 1, 3, 0}}, 0},
    {"rise_of_five_misses_four", {{0, 42, 100}, {1, 42, 105}}, {{2, 1, 4, 0}}, 0},
    {"repeat_is_a_gap_missing_nothing", {{0, 42, 100}, {1, 42, 100}}, {{2, 1, 0, 0}}, 0},
    {"fall_by_one_is_almost_a_whole_wrap", {{0, 42, 100}, {1, 42, 99}}, {{2, 1, 65534, 0}}, 0},
    {"reboot_breaks_the_pair", {{0, 42, 500}, {1, 43, 0}, {2, 43, 1}}, {{3, 0, 0, 1}}, 0},
    {"reboot_across_a_pass_boundary",
     {{0, 42, 10}, {15'000, 42, 11}, {15'000 + 10 * kMinute + 1, 43, 0}, {15'000 + 11 * kMinute, 43, 1}},
     {{2, 0, 0, 0}, {2, 0, 0, 1}}, 0},
    {"pair_across_a_boundary_is_no_gap",
     {{0, 42, 10}, {11 * kMinute, 42, 500}, {11 * kMinute + 1, 42, 501}},
     {{1, 0, 0, 0}, {2, 0, 0, 0}}, 0},
    {"exactly_ten_minutes_continues", {{0, 42, 1}, {10 * kMinute, 42, 2}}, {{2, 0, 0, 0}}, 0},
    {"ten_minutes_and_a_millisecond_begins_a_pass", {{0, 42, 1}, {10 * kMinute + 1, 42, 2}},
     {{1, 0, 0, 0}, {1, 0, 0, 0}}, 0},
    {"earlier_time_begins_a_pass", {{5'000, 42, 1}, {4'999, 42, 2}},
     {{1, 0, 0, 0}, {1, 0, 0, 0}}, 0},
    {"untimed_records_belong_to_no_pass",
     {{kUntimed, 42, 1}, {0, 42, 2}, {kUntimed, 42, 3}, {1, 42, 4}, {kUntimed, 43, 5}},
     {{2, 1, 1, 0}}, 3},
    {"nothing_but_untimed", {{kUntimed, 42, 1}, {kUntimed, 43, 7}}, {}, 2},
    {"same_boot_across_passes_is_no_change",
     {{0, 42, 1}, {20 * kMinute, 42, 9}, {40 * kMinute, 44, 9}},
     {{1, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 1}}, 0},
};

using testing_support::PrintTo;

class Counters : public testing::TestWithParam<CounterCase> {};

TEST_P(Counters, TellOfLostFramesAndReboots) {
  const CounterCase& c = GetParam();
  RecordStore store;
  Fill(store, c.records);
  RecordAnalysis analysis(store, {});
  analysis.Update();
  const auto passes = analysis.passes().Passes();
  ASSERT_EQ(passes.size(), c.passes.size());
  for (std::size_t p = 0; p < passes.size(); ++p) {
    SCOPED_TRACE("pass " + std::to_string(p + 1));
    EXPECT_EQ(passes[p].records, c.passes[p].records);
    EXPECT_EQ(passes[p].packet_counter_gaps, c.passes[p].gaps);
    EXPECT_EQ(passes[p].missed_frames, c.passes[p].missed);
    EXPECT_EQ(passes[p].boot_counter_changes, c.passes[p].boot_changes);
  }
  EXPECT_EQ(analysis.passes().UntimedCount(), c.untimed);
}

INSTANTIATE_TEST_SUITE_P(Passes, Counters, testing::ValuesIn(kCounterCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Passes, TimesRecordsAndValueStatistics) {
  RecordStore store;
  // Three records under one timestamp, then one 90 s later: a run shares its time.
  store.SetTimestamp(tools::UtcText(kStartMs + 250));
  AppendValues(store, ValuesWith({{16, 7400}, {28, 20.0}}));
  AppendValues(store, ValuesWith({{16, 7300}, {28, 30.0}}));
  AppendValues(store, ValuesWith({{16, 7500}, {28, 25.0}}));
  store.SetTimestamp("no time here");  // amid the pass, yet in none: its 1 mV counts nowhere
  AppendValues(store, ValuesWith({{16, 1}, {28, 25.0}}));
  store.SetTimestamp(tools::UtcText(kStartMs + 90'000));
  AppendValues(store, ValuesWith({{16, 7000}, {28, 25.0}}));
  RecordAnalysis analysis(store, {});
  analysis.Update();
  ASSERT_EQ(analysis.passes().Passes().size(), 1u);
  const Pass& pass = analysis.passes().Passes()[0];
  EXPECT_EQ(pass.first_record, 1);
  EXPECT_EQ(pass.last_record, 5);
  EXPECT_EQ(pass.records, 4);
  EXPECT_EQ(pass.first_ms, kStartMs + 250);
  EXPECT_EQ(pass.last_ms, kStartMs + 90'000);
  const PassValues values = SummarizePass(store, analysis.times(), pass);
  EXPECT_EQ(values.min[16], 7000);
  EXPECT_EQ(values.max[16], 7500);
  EXPECT_DOUBLE_EQ(values.mean[16], 7300);
  // A scaled value is summarised as decoded (after scale and offset), not as its raw reading.
  EXPECT_EQ(values.min[28], store.Value(1, 28));
  EXPECT_EQ(values.max[28], store.Value(2, 28));
  EXPECT_NEAR(values.min[28], 20.0, 0.3);
}

TEST(Passes, RedAndYellowCountRecordsAfterPersistence) {
  RecordStore store;
  // Value 16 per record; a new pass begins at record 5.
  const std::vector<std::pair<std::int64_t, double>> records = {
      {0, 7400}, {1, 9000}, {2, 9000}, {3, 8400},  // red needs 2 in a row: record 3 turns red
      {20 * kMinute, 8400}, {20 * kMinute + 1, 8400}, {20 * kMinute + 2, 7400},
      {20 * kMinute + 3, 7400}};
  for (const auto& [ms, volts] : records) {
    store.SetTimestamp(tools::UtcText(static_cast<std::uint64_t>(kStartMs + ms)));
    AppendValues(store, ValuesWith({{16, volts}, {31, 20}}));
  }
  LimitSet limits{{Limit{16, 6600, 7000, 8300, 8500, 2}}};
  RecordAnalysis analysis(store, limits);
  analysis.Update();
  const auto passes = analysis.passes().Passes();
  ASSERT_EQ(passes.size(), 2u);
  // Pass 1: record 3 red; record 4 (yellow high once) still red. Pass 2: records 5 and 6 become
  // yellow at 5 (held since 4), record 7 still yellow, record 8 green again.
  EXPECT_EQ(passes[0].red, 2);
  EXPECT_EQ(passes[0].yellow, 0);
  EXPECT_EQ(passes[1].red, 0);
  EXPECT_EQ(passes[1].yellow, 3);
}

void ExpectSamePasses(const RecordAnalysis& got, const RecordAnalysis& want) {
  ASSERT_EQ(got.passes().Passes().size(), want.passes().Passes().size());
  for (std::size_t p = 0; p < want.passes().Passes().size(); ++p) {
    const Pass& a = want.passes().Passes()[p];
    const Pass& b = got.passes().Passes()[p];
    EXPECT_EQ(a.first_record, b.first_record);
    EXPECT_EQ(a.last_record, b.last_record);
    EXPECT_EQ(a.first_ms, b.first_ms);
    EXPECT_EQ(a.last_ms, b.last_ms);
    EXPECT_EQ(a.records, b.records);
    EXPECT_EQ(a.packet_counter_gaps, b.packet_counter_gaps);
    EXPECT_EQ(a.missed_frames, b.missed_frames);
    EXPECT_EQ(a.boot_counter_changes, b.boot_counter_changes);
    EXPECT_EQ(a.red, b.red);
  }
  EXPECT_EQ(got.limits().Changes().size(), want.limits().Changes().size());
  EXPECT_EQ(got.passes().UntimedCount(), want.passes().UntimedCount());
}

// The window's analysis reads the times from the one index its views keep: the same passes and
// changes as with an index of its own, whichever of the two takes new records in first; a new
// generation of the index (the store emptied) starts the analysis again.
TEST(Passes, SharedTimeIndexGivesWhatAnIndexOfItsOwnGives) {
  const std::vector<Rec> records = {{0, 42, 65535}, {1'000, 42, 3},        {kUntimed, 42, 4},
                                    {2'000, 43, 0}, {30 * kMinute, 43, 8}, {30 * kMinute, 43, 9}};
  const LimitSet limits{{Limit{16, std::nullopt, std::nullopt, 8000, 8500, 2}}};
  RecordStore whole;
  Fill(whole, records, 9000);
  RecordAnalysis once(whole, limits);
  once.Update();

  RecordStore growing;
  RecordTimes times(growing);
  RecordAnalysis live(times, limits);
  EXPECT_EQ(&live.times(), &times);
  bool views_first = true;
  for (const Rec& r : records) {
    Fill(growing, {r}, 9000);
    if (views_first) times.Update();
    live.Update();
    views_first = !views_first;
  }
  EXPECT_EQ(times.Count(), growing.RecordCount());
  ExpectSamePasses(live, once);
  const Pass& last = live.passes().Passes().back();
  const PassValues values = SummarizePass(growing, times, last);
  EXPECT_EQ(values.max[16], growing.Value(growing.RecordCount(), 16));

  growing.Reset();
  times.Reset();  // as the views do for a new generation
  Fill(growing, {{0, 1, 1}}, 7000);
  live.Update();
  EXPECT_EQ(live.Count(), 1);
  ASSERT_EQ(live.passes().Passes().size(), 1u);
  EXPECT_EQ(live.passes().Passes()[0].records, 1);
  EXPECT_TRUE(live.limits().Changes().empty());
}

// Taken in record by record as a live source publishes them, or all at once after a load: the
// same passes and changes. A Reset forgets the old store's records.
TEST(Passes, GrowingRecordByRecordMatchesOneWalk) {
  const std::vector<Rec> records = {{0, 42, 65535},      {1'000, 42, 3},      {kUntimed, 42, 4},
                                    {2'000, 43, 0},      {30 * kMinute, 43, 8}, {30 * kMinute, 43, 9}};
  RecordStore whole;
  Fill(whole, records, 9000);
  RecordAnalysis once(whole, {{Limit{16, std::nullopt, std::nullopt, 8000, 8500, 2}}});
  once.Update();

  RecordStore growing;
  RecordAnalysis live(growing, {{Limit{16, std::nullopt, std::nullopt, 8000, 8500, 2}}});
  for (const Rec& r : records) {
    Fill(growing, {r}, 9000);
    live.Update();
    live.Update();  // nothing new: nothing taken twice
  }
  ASSERT_EQ(live.passes().Passes().size(), once.passes().Passes().size());
  for (std::size_t p = 0; p < once.passes().Passes().size(); ++p) {
    const Pass& a = once.passes().Passes()[p];
    const Pass& b = live.passes().Passes()[p];
    EXPECT_EQ(a.records, b.records);
    EXPECT_EQ(a.packet_counter_gaps, b.packet_counter_gaps);
    EXPECT_EQ(a.missed_frames, b.missed_frames);
    EXPECT_EQ(a.boot_counter_changes, b.boot_counter_changes);
    EXPECT_EQ(a.red, b.red);
  }
  EXPECT_EQ(live.limits().Changes().size(), once.limits().Changes().size());
  EXPECT_EQ(live.passes().UntimedCount(), 1);

  growing.Reset();
  live.Reset();
  Fill(growing, {{0, 1, 1}}, 7000);
  live.Update();
  EXPECT_EQ(live.Count(), 1);
  ASSERT_EQ(live.passes().Passes().size(), 1u);
  EXPECT_EQ(live.passes().Passes()[0].records, 1);
  EXPECT_TRUE(live.limits().Changes().empty());
}

}  // namespace
}  // namespace veskar1
