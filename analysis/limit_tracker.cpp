// Persistence: a value changes state only once a new state has held for its count of records.
#include "analysis/limit_tracker.h"

#include <algorithm>
#include <utility>

namespace veskar1 {

LimitTracker::LimitTracker(LimitSet limits) : limits_(std::move(limits)) { Reset(); }

void LimitTracker::Reset() {
  tracked_.assign(limits_.limits.size(), Tracked{});
  changes_.clear();
  changes_of_.assign(limits_.limits.size(), {});
  red_ = yellow_ = 0;
}

const Limit* LimitTracker::LimitOf(int index) const {
  for (const Limit& limit : limits_.limits) {
    if (limit.index == index) return &limit;
  }
  return nullptr;
}

LimitState LimitTracker::StateAt(int index, std::int64_t n) const {
  const Limit* limit = LimitOf(index);
  if (limit == nullptr) return LimitState::kGreen;
  const auto& mine = changes_of_[static_cast<std::size_t>(limit - limits_.limits.data())];
  // The last change at or before n.
  const auto after = std::upper_bound(mine.begin(), mine.end(), n,
                                      [this](std::int64_t m, std::uint32_t c) {
                                        return m < changes_[c].record;
                                      });
  return after == mine.begin() ? LimitState::kGreen : changes_[*(after - 1)].state;
}

int LimitTracker::OutOfLimitsAt(std::int64_t n) const {
  int out = 0;
  for (const Limit& limit : limits_.limits) {
    if (StateAt(limit.index, n) != LimitState::kGreen) ++out;
  }
  return out;
}

void LimitTracker::Take(std::int64_t n, const Limit& limit, Tracked& t, LimitState now) {
  if (now == t.state) {
    t.count = 0;
    return;
  }
  // Back in the current state, or in another new state, starts the count again.
  if (t.count == 0 || now != t.candidate) {
    t.candidate = now;
    t.count = 0;
  }
  if (++t.count < limit.persistence) return;
  red_ += (IsRed(now) ? 1 : 0) - (IsRed(t.state) ? 1 : 0);
  yellow_ += (IsYellow(now) ? 1 : 0) - (IsYellow(t.state) ? 1 : 0);
  t.state = now;
  t.count = 0;
  changes_of_[static_cast<std::size_t>(&limit - limits_.limits.data())].push_back(
      static_cast<std::uint32_t>(changes_.size()));
  changes_.push_back({n, static_cast<std::uint8_t>(limit.index), now});
}

}  // namespace veskar1
