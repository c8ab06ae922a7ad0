// Limit states record by record: persistence, a count that starts again, changes in record and
// value order, and the worst state a record has.
#include "analysis/limit_tracker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "test_support.h"

namespace veskar1 {
namespace {

using testing_support::ValuesWith;

constexpr int kValue = 16;

// The changes as "record:STATE" texts, so a failing row shows what happened.
std::vector<std::string> Texts(std::span<const StateChange> changes) {
  std::vector<std::string> out;
  for (const StateChange& c : changes) {
    out.push_back(std::to_string(c.record) + ":" + std::string(LimitStateName(c.state)));
  }
  return out;
}

struct PersistenceCase {
  const char* name;
  std::uint32_t persistence;
  std::vector<double> readings;  // of one value, records 1, 2, ...
  std::vector<std::string> changes;
};

// Limits 10 / 20 / 80 / 90: 5 is RED_LOW, 15 YELLOW_LOW, 50 GREEN, 85 YELLOW_HIGH, 95 RED_HIGH.
const PersistenceCase kPersistenceCases[] = {
    {"one_changes_at_once", 1, {50, 95, 85, 50, 5}, {"2:RED_HIGH", "3:YELLOW_HIGH", "4:GREEN",
                                                     "5:RED_LOW"}},
    {"green_from_the_start_is_no_change", 1, {50, 50}, {}},
    {"first_record_out_of_limits_changes", 1, {5}, {"1:RED_LOW"}},
    {"three_in_a_row", 3, {95, 95, 95, 95}, {"3:RED_HIGH"}},
    {"two_are_not_enough", 3, {95, 95, 50, 95, 95}, {}},
    {"back_in_the_current_state_starts_again", 3, {95, 95, 50, 95, 95, 95}, {"6:RED_HIGH"}},
    {"another_new_state_starts_again", 3, {95, 95, 85, 85, 85}, {"5:YELLOW_HIGH"}},
    {"leaving_needs_persistence_too", 2, {5, 5, 50, 5, 50, 50}, {"2:RED_LOW", "6:GREEN"}},
    {"red_to_red_across", 1, {5, 95}, {"1:RED_LOW", "2:RED_HIGH"}},
    {"a_run_ending_early_never_changes", 4, {95, 95, 95}, {}},
};

using testing_support::PrintTo;

class Persistence : public testing::TestWithParam<PersistenceCase> {};

TEST_P(Persistence, ChangesStateAfterThatManyRecordsInARow) {
  const PersistenceCase& c = GetParam();
  LimitTracker tracker(LimitSet{{Limit{kValue, 10, 20, 80, 90, c.persistence}}});
  for (std::size_t i = 0; i < c.readings.size(); ++i) {
    tracker.Step(static_cast<std::int64_t>(i) + 1, ValuesWith({{kValue, c.readings[i]}}));
  }
  EXPECT_EQ(Texts(tracker.Changes()), c.changes);
}

INSTANTIATE_TEST_SUITE_P(LimitTracker, Persistence, testing::ValuesIn(kPersistenceCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LimitTracker, ChangesOfOneRecordComeInValueOrderAndTheWorstStateIsReturned) {
  // Given out of index order on purpose: the tracker keeps value index order.
  LimitSet set{{Limit{31, std::nullopt, std::nullopt, 50, 60, 1}, Limit{2, 10, 20, 80, 90, 1}}};
  std::ranges::sort(set.limits, {}, &Limit::index);
  LimitTracker tracker(set);
  EXPECT_EQ(tracker.Step(1, ValuesWith({{2, 50}, {31, 20}})), Severity::kGreen);
  EXPECT_EQ(tracker.Step(2, ValuesWith({{2, 15}, {31, 55}})), Severity::kYellow);
  EXPECT_EQ(tracker.Step(3, ValuesWith({{2, 15}, {31, 65}})), Severity::kRed);
  EXPECT_EQ(tracker.Step(4, ValuesWith({{2, 50}, {31, 20}})), Severity::kGreen);
  const auto changes = tracker.Changes();
  ASSERT_EQ(changes.size(), 5u);
  EXPECT_EQ(changes[0].index, 2);
  EXPECT_EQ(changes[1].index, 31);
  EXPECT_EQ(Texts(changes), (std::vector<std::string>{"2:YELLOW_LOW", "2:YELLOW_HIGH",
                                                      "3:RED_HIGH", "4:GREEN", "4:GREEN"}));
  // A reset starts every value GREEN again.
  tracker.Reset();
  EXPECT_TRUE(tracker.Changes().empty());
  EXPECT_EQ(tracker.Step(1, ValuesWith({{2, 50}, {31, 20}})), Severity::kGreen);
  EXPECT_TRUE(tracker.Changes().empty());
}

TEST(LimitTracker, WorstStateFollowsPersistenceNotTheRawReading) {
  LimitTracker tracker(LimitSet{{Limit{kValue, 10, 20, 80, 90, 2}}});
  EXPECT_EQ(tracker.Step(1, ValuesWith({{kValue, 95}})), Severity::kGreen);
  EXPECT_EQ(tracker.Step(2, ValuesWith({{kValue, 95}})), Severity::kRed);
  EXPECT_EQ(tracker.Step(3, ValuesWith({{kValue, 50}})), Severity::kRed);  // held for one record
  EXPECT_EQ(tracker.Step(4, ValuesWith({{kValue, 50}})), Severity::kGreen);
}

}  // namespace
}  // namespace veskar1

namespace veskar1 {
namespace {

// The state at any record, found by searching a value's own changes, agrees with a plain scan of
// every change up to that record; values without limits are GREEN throughout.
TEST(LimitTracker, StateAtAnyRecordAgreesWithTheChangesBeforeIt) {
  LimitSet set{{Limit{2, 10, 20, 80, 90, 1}, Limit{16, 10, 20, 80, 90, 2}}};
  LimitTracker tracker(set);
  std::mt19937 random(3);
  constexpr std::int64_t kRecords = 2000;
  for (std::int64_t n = 1; n <= kRecords; ++n) {
    tracker.Step(n, ValuesWith({{2, static_cast<double>(random() % 100)},
                                {16, static_cast<double>(random() % 100)}}));
  }
  ASSERT_GT(tracker.Changes().size(), 100u);
  for (std::int64_t n = 1; n <= kRecords; ++n) {
    int out = 0;
    for (int index : {2, 16}) {
      LimitState expected = LimitState::kGreen;
      for (const StateChange& c : tracker.Changes()) {
        if (c.record <= n && c.index == index) expected = c.state;
      }
      ASSERT_EQ(LimitStateName(tracker.StateAt(index, n)), LimitStateName(expected))
          << "value " << index << " at record " << n;
      out += expected != LimitState::kGreen;
    }
    ASSERT_EQ(tracker.OutOfLimitsAt(n), out) << n;
    ASSERT_EQ(tracker.StateAt(3, n), LimitState::kGreen);
  }
}

}  // namespace
}  // namespace veskar1
