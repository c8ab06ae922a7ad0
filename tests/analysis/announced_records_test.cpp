// The indexes the window derives from the store (record times, value summaries, limit states and
// passes, the mission views over them) take in the records announced to them, never more: a load
// may have put more records in the store than the window has been told of.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "analysis/record_analysis.h"
#include "decoder/record_store.h"
#include "test_support.h"
#include "views/mission_views.h"
#include "views/record_navigation.h"
#include "views/record_time.h"
#include "views/value_blocks.h"

namespace veskar1 {
namespace {

// An index over a store, brought to the announced records step by step.
struct IndexCase {
  const char* name;
  // Makes the index over store and returns a function that takes in records 1..announced and
  // says how many records the index then holds.
  std::function<std::function<std::int64_t(std::int64_t)>(const RecordStore&)> make;
  std::int64_t granule;  // the index holds whole granules of records (value summaries: blocks)
};
using testing_support::PrintTo;

const IndexCase kIndexCases[] = {
    {"record_times",
     [](const RecordStore& store) {
       auto times = std::make_shared<RecordTimes>(store);
       return std::function([times](std::int64_t announced) {
         times->Update(announced);
         return times->Count();
       });
     },
     1},
    {"value_summaries",
     [](const RecordStore& store) {
       auto blocks = std::make_shared<ValueBlocks>(store, 16);
       return std::function([blocks](std::int64_t announced) {
         blocks->Update(announced);
         return blocks->Summarised();
       });
     },
     ValueBlocks::kBlock},
    {"limit_states_and_passes",
     [](const RecordStore& store) {
       auto analysis = std::make_shared<RecordAnalysis>(store, LimitSet{});
       return std::function([analysis](std::int64_t announced) {
         analysis->Update(announced);
         return analysis->Count();
       });
     },
     1},
    {"mission_views",
     [](const RecordStore& store) {
       auto views = std::make_shared<MissionViews>(store);
       return std::function([views](std::int64_t announced) {
         views->Follow(announced, false);
         return views->Times().Count();
       });
     },
     1},
};

class AnnouncedRecords : public ::testing::TestWithParam<IndexCase> {};

TEST_P(AnnouncedRecords, IndexTakesInOnlyTheAnnouncedRecords) {
  constexpr std::int64_t kInStore = 300;
  RecordStore store;
  store.SetTimestamp("2013-12-01 09:41:00.000 UTC");
  for (std::int64_t n = 1; n <= kInStore; ++n) {
    testing_support::AppendValues(store, testing_support::ValuesWith({{16, double(n)}}));
  }
  ASSERT_EQ(store.RecordCount(), kInStore);
  const IndexCase& c = GetParam();
  const auto take_in = c.make(store);
  const auto whole = [&c](std::int64_t n) { return n / c.granule * c.granule; };
  // Announced step by step, as a load's files end; an announcement beyond the store (news of a
  // store since emptied) stops at what it holds.
  for (const std::int64_t announced :
       {std::int64_t{0}, std::int64_t{130}, std::int64_t{200}, kInStore + 1000}) {
    SCOPED_TRACE(announced);
    EXPECT_EQ(take_in(announced), whole(std::min(announced, kInStore)));
  }
}

// "Go to" looks among the records announced: one the store holds beyond them names no record.
TEST(AnnouncedGoTo, LooksAmongTheAnnouncedRecords) {
  RecordStore store;
  store.SetTimestamp("2013-12-01 09:41:00.000 UTC");
  for (int n = 1; n <= 10; ++n) testing_support::AppendValues(store, Values{});
  store.SetTimestamp("2013-12-01 11:11:00.000 UTC");
  for (int n = 1; n <= 10; ++n) testing_support::AppendValues(store, Values{});
  RecordTimes times(store);
  EXPECT_EQ(GoTo("15", times, 10).error, "No record 15 (records 1 to 10)");
  EXPECT_EQ(GoTo("2013-12-01 11:00", times, 10).record, 0);
  EXPECT_EQ(times.Count(), 10);
  EXPECT_EQ(GoTo("2013-12-01 11:00", times, 20).record, 11);
}

INSTANTIATE_TEST_SUITE_P(Indexes, AnnouncedRecords, ::testing::ValuesIn(kIndexCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace veskar1
