// When the window brings its views up to the records announced, and when the chart draws them:
// the views at most every kRefreshIntervalMs while records keep coming and at once for a new
// generation; during a live session the chart at most every kChartIntervalMs. Free of Qt and of
// clocks: the caller tells the time (milliseconds of any steady clock), so the rule is tested
// with times made up.
#pragma once

#include <cstdint>
#include <optional>

namespace veskar1 {

// While records arrive, the views are brought up to date at most this often, and once at the end.
inline constexpr std::int64_t kRefreshIntervalMs = 100;
// During a live session the chart is drawn at most every kChartIntervalMs.
inline constexpr std::int64_t kChartIntervalMs = 250;

class RedrawPacing {
 public:
  // What to do about an announcement: nothing (the views show it, or a refresh already waits),
  // refresh now, or refresh after a wait.
  enum class Action { kNone, kNow, kLater };
  struct Step {
    Action action = Action::kNone;
    std::int64_t wait_ms = 0;  // kLater: how long
  };

  // Records 1..count of generation are announced at now_ms. kLater counts as a waiting refresh
  // until the next Refreshed.
  Step Announced(std::int64_t count, std::uint64_t generation, std::int64_t now_ms);
  // The views were brought up to records 1..count of generation at now_ms.
  void Refreshed(std::int64_t count, std::uint64_t generation, std::int64_t now_ms);
  // A generation the views have not shown: they start again from the first record.
  bool Fresh(std::uint64_t generation) const { return generation != shown_generation_; }
  // The views lag behind records 1..count of generation, or a refresh waits.
  bool Behind(std::int64_t count, std::uint64_t generation) const {
    return Fresh(generation) || count != shown_count_ || refresh_waiting_;
  }
  std::int64_t ShownCount() const { return shown_count_; }

  // Whether the chart takes in new records with this refresh: always outside a live session and
  // for a new generation; live, once its turn has come.
  bool ChartDrawsNow(bool live, bool fresh, std::int64_t now_ms) const;
  // Live, after a refresh: how long the chart waits for its turn to draw the records it lacks
  // (charted of count); none when it lacks none, outside a live session, or when a turn already
  // waits. A wait counts as a waiting turn until the next ChartDrawn.
  std::optional<std::int64_t> ChartTurn(bool live, std::int64_t charted, std::int64_t count,
                                        std::int64_t now_ms);
  // The chart took in the records announced at now_ms.
  void ChartDrawn(std::int64_t now_ms);

 private:
  std::int64_t shown_count_ = 0;
  std::uint64_t shown_generation_ = 0;  // 0: nothing shown yet
  std::optional<std::int64_t> last_refresh_ms_;
  bool refresh_waiting_ = false;
  std::optional<std::int64_t> last_chart_ms_;
  bool chart_waiting_ = false;
};

}  // namespace veskar1
