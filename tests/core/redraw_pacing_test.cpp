// The pacing of the window's redraws with made-up times: the views follow an announcement at
// once, later or not at all; during a live session the chart draws at most every
// kChartIntervalMs.
#include "views/redraw_pacing.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <optional>
#include <string>

#include "test_support.h"

namespace veskar1 {
namespace {

using Action = RedrawPacing::Action;
using testing_support::PrintTo;

struct AnnounceCase {
  const char* name;
  bool refreshed;  // the views showed records 1..10 of generation 1 at 0 ms
  bool waiting;    // news at 1 ms left a refresh waiting
  std::int64_t count;
  std::uint64_t generation;
  std::int64_t now_ms;
  Action action;
  std::int64_t wait_ms;
};

const AnnounceCase kAnnounceCases[] = {
    {"first news at once", false, false, 10, 1, 5, Action::kNow, 0},
    {"nothing new", true, false, 10, 1, 500, Action::kNone, 0},
    {"new records soon after a refresh wait", true, false, 20, 1, 30, Action::kLater, 70},
    {"new records once the interval is over", true, false, 20, 1, kRefreshIntervalMs, Action::kNow,
     0},
    {"a waiting refresh takes later news too", true, true, 30, 1, 50, Action::kNone, 0},
    {"a new generation at once though one waits", true, true, 0, 2, 50, Action::kNow, 0},
    {"a new generation at once after a refresh", true, false, 0, 2, 1, Action::kNow, 0},
};

class Announce : public ::testing::TestWithParam<AnnounceCase> {};

TEST_P(Announce, RefreshesNowLaterOrNot) {
  const AnnounceCase& c = GetParam();
  RedrawPacing pacing;
  if (c.refreshed) pacing.Refreshed(10, 1, 0);
  if (c.waiting) ASSERT_EQ(pacing.Announced(11, 1, 1).action, Action::kLater);
  const RedrawPacing::Step step = pacing.Announced(c.count, c.generation, c.now_ms);
  EXPECT_EQ(step.action, c.action);
  if (c.action == Action::kLater) EXPECT_EQ(step.wait_ms, c.wait_ms);
  // A refresh that is waiting, or news not shown, leaves the views behind.
  EXPECT_EQ(pacing.Behind(c.count, c.generation),
            c.action != Action::kNone || c.waiting || !c.refreshed);
}

INSTANTIATE_TEST_SUITE_P(Pacing, Announce, ::testing::ValuesIn(kAnnounceCases),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           for (char& ch : name)
                             ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return name;
                         });

struct ChartCase {
  const char* name;
  bool live;
  bool fresh;
  std::optional<std::int64_t> drawn_ms;  // when the chart last drew
  bool waiting;                          // a turn is already waiting
  std::int64_t charted;                  // of 20 records announced
  std::int64_t now_ms;
  bool draws_now;
  std::optional<std::int64_t> turn_ms;
};

const ChartCase kChartCases[] = {
    {"a load's records as they come", false, false, 0, false, 10, 10, true, std::nullopt},
    {"live within the interval: its turn later", true, false, 0, false, 10, 100, false, 150},
    {"live, a new generation at once", true, true, 0, false, 10, 100, true, 150},
    {"live once the interval is over", true, false, 0, false, 10, kChartIntervalMs, true, 0},
    {"live, never drawn", true, false, std::nullopt, false, 10, 5, true, 0},
    {"live, nothing lacking: no turn", true, false, 0, false, 20, 100, false, std::nullopt},
    {"live, a turn waits already", true, false, 0, true, 10, 300, false, std::nullopt},
};

class ChartPace : public ::testing::TestWithParam<ChartCase> {};

TEST_P(ChartPace, DrawsNowOrAtItsTurn) {
  const ChartCase& c = GetParam();
  RedrawPacing pacing;
  if (c.drawn_ms) pacing.ChartDrawn(*c.drawn_ms);
  if (c.waiting) ASSERT_TRUE(pacing.ChartTurn(true, 0, 20, c.drawn_ms.value_or(0)));
  EXPECT_EQ(pacing.ChartDrawsNow(c.live, c.fresh, c.now_ms), c.draws_now);
  EXPECT_EQ(pacing.ChartTurn(c.live, c.charted, 20, c.now_ms), c.turn_ms);
  // Drawing ends the wait: the next turn is counted from then.
  pacing.ChartDrawn(c.now_ms);
  EXPECT_EQ(
      pacing.ChartTurn(c.live, c.charted, 20, c.now_ms + 10),
      c.live && c.charted < 20 ? std::optional<std::int64_t>(kChartIntervalMs - 10) : std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Pacing, ChartPace, ::testing::ValuesIn(kChartCases), [](const auto& info) {
  std::string name = info.param.name;
  for (char& ch : name) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  return name;
});

}  // namespace
}  // namespace veskar1
