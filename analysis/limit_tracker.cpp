// Persistence: a value changes state only once a new state has held for its count of records.
#include "analysis/limit_tracker.h"

#include <utility>

namespace veskar1 {

LimitTracker::LimitTracker(LimitSet limits) : limits_(std::move(limits)) { Reset(); }

void LimitTracker::Reset() {
  tracked_.assign(limits_.limits.size(), Tracked{});
  changes_.clear();
  red_ = yellow_ = 0;
}

const Limit* LimitTracker::LimitOf(int index) const {
  for (const Limit& limit : limits_.limits) {
    if (limit.index == index) return &limit;
  }
  return nullptr;
}

Severity LimitTracker::Step(std::int64_t n, const Values& values) {
  for (std::size_t k = 0; k < tracked_.size(); ++k) {
    const Limit& limit = limits_.limits[k];
    Tracked& t = tracked_[k];
    const LimitState now = limit.StateOf(values[static_cast<std::size_t>(limit.index)]);
    if (now == t.state) {
      t.count = 0;
      continue;
    }
    // Back in the current state, or in another new state, starts the count again.
    if (t.count == 0 || now != t.candidate) {
      t.candidate = now;
      t.count = 0;
    }
    if (++t.count < limit.persistence) continue;
    red_ += (IsRed(now) ? 1 : 0) - (IsRed(t.state) ? 1 : 0);
    yellow_ += (IsYellow(now) ? 1 : 0) - (IsYellow(t.state) ? 1 : 0);
    t.state = now;
    t.count = 0;
    changes_.push_back({n, static_cast<std::uint8_t>(limit.index), now});
  }
  if (red_ > 0) return Severity::kRed;
  return yellow_ > 0 ? Severity::kYellow : Severity::kGreen;
}

}  // namespace veskar1
