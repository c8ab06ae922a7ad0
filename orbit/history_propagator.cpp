/*
 * Answers At by asking the history for its nearest set and, only when that pointer differs from
 * the cached one, rebuilding SGP4 and the period and perigee-rate bounds before propagating.
 */
#include "orbit/history_propagator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace veskar1 {

std::optional<TemeState> HistoryPropagator::At(UnixSeconds t) {
  const ElementSet* set = history_.Nearest(t);
  if (set == nullptr) return std::nullopt;
  if (set != set_) {
    set_ = set;
    sgp4_.emplace(*set);
    const double n = set->mean_motion * 2.0 * std::numbers::pi / kSecondsPerDay;  // rad/s
    // Clamped so the perigee-rate formula below stays finite as e nears 1; with n = 0 the period
    // falls back to one day.
    const double e = std::clamp(set->eccentricity, 0.0, 0.999);
    period_s_ = n > 0 ? 2.0 * std::numbers::pi / n : kSecondsPerDay;
    // The angular rate at perigee, n (1 + e)^2 / (1 - e^2)^(3/2).
    max_rate_ = std::max(n, 0.0) * std::sqrt((1.0 + e) / ((1.0 - e) * (1.0 - e) * (1.0 - e)));
  }
  const Sgp4Result result = sgp4_->AtTime(t);
  if (result.error != Sgp4Error::kNone) return std::nullopt;
  return result.state;
}

}  // namespace veskar1
