// The pacing of the window's redraws.
#include "views/redraw_pacing.h"

#include <algorithm>

namespace veskar1 {

RedrawPacing::Step RedrawPacing::Announced(std::int64_t count, std::uint64_t generation,
                                           std::int64_t now_ms) {
  // A new generation is shown at once: the views must not go on reading an emptied store.
  const bool fresh = Fresh(generation);
  if (!fresh && (count == shown_count_ || refresh_waiting_)) return {};
  const std::int64_t wait =
      last_refresh_ms_ ? kRefreshIntervalMs - (now_ms - *last_refresh_ms_) : 0;
  if (fresh || wait <= 0) return {Action::kNow, 0};
  refresh_waiting_ = true;
  return {Action::kLater, wait};
}

void RedrawPacing::Refreshed(std::int64_t count, std::uint64_t generation, std::int64_t now_ms) {
  shown_count_ = count;
  shown_generation_ = generation;
  last_refresh_ms_ = now_ms;
  refresh_waiting_ = false;
}

bool RedrawPacing::ChartDrawsNow(bool live, bool fresh, std::int64_t now_ms) const {
  const bool turn =
      !chart_waiting_ && (!last_chart_ms_ || now_ms - *last_chart_ms_ >= kChartIntervalMs);
  return !live || fresh || turn;
}

std::optional<std::int64_t> RedrawPacing::ChartTurn(bool live, std::int64_t charted,
                                                    std::int64_t count, std::int64_t now_ms) {
  if (!live || chart_waiting_ || charted >= count) return std::nullopt;
  chart_waiting_ = true;
  // At most 1000 / kChartIntervalMs draws a second.
  if (!last_chart_ms_) return 0;
  return std::max<std::int64_t>(0, kChartIntervalMs - (now_ms - *last_chart_ms_));
}

void RedrawPacing::ChartDrawn(std::int64_t now_ms) {
  last_chart_ms_ = now_ms;
  chart_waiting_ = false;
}

}  // namespace veskar1
