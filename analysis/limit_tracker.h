// The state of every limited value record by record, with persistence, and the list of its
// changes: extended as records arrive and started afresh for a new load.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "analysis/limits.h"
#include "decoder/catalogue.h"

namespace veskar1 {

// A limited value changed to `state` at `record` (1-based). 16 bytes, and 4 more in the index of
// its value's changes.
struct StateChange {
  std::int64_t record;
  std::uint8_t index;
  LimitState state;
};

// The worst state among a record's limited values.
enum class Severity : std::uint8_t { kGreen, kYellow, kRed };

class LimitTracker {
 public:
  explicit LimitTracker(LimitSet limits = {});

  // Takes in record n; records come in order, each once. value_of(index) gives the record's
  // value `index` (only the limited values are asked for). Returns the worst state among the
  // limited values after this record (persistence applied).
  template <typename ValueOf>
  Severity Step(std::int64_t n, ValueOf value_of) {
    for (std::size_t k = 0; k < tracked_.size(); ++k) {
      const Limit& limit = limits_.limits[k];
      Take(n, limit, tracked_[k], limit.StateOf(value_of(limit.index)));
    }
    if (red_ > 0) return Severity::kRed;
    return yellow_ > 0 ? Severity::kYellow : Severity::kGreen;
  }
  Severity Step(std::int64_t n, const Values& values) {
    return Step(n, [&values](int i) { return values[static_cast<std::size_t>(i)]; });
  }
  // Every value back to GREEN before the first record; the changes forgotten.
  void Reset();

  const LimitSet& limits() const { return limits_; }
  // Every change of state so far, in record order, for one record in value index order.
  std::span<const StateChange> Changes() const { return changes_; }
  // The limit of value `index`, or none when the value is not limited.
  const Limit* LimitOf(int index) const;
  // The state of value `index` at record n (1 <= n <= the records taken in), persistence
  // applied: GREEN for a value without limits. A binary search among the value's changes, for
  // the panel's colours and the table's cells.
  LimitState StateAt(int index, std::int64_t n) const;
  // How many limited values are out of GREEN at record n.
  int OutOfLimitsAt(std::int64_t n) const;

 private:
  struct Tracked {
    LimitState state = LimitState::kGreen;
    LimitState candidate = LimitState::kGreen;  // a new state being held, when count > 0
    std::uint32_t count = 0;                    // records in a row in the candidate
  };

  // Record n puts the value of `limit` in state `now`, persistence aside.
  void Take(std::int64_t n, const Limit& limit, Tracked& t, LimitState now);

  LimitSet limits_;
  std::vector<Tracked> tracked_;  // one per limit
  std::vector<StateChange> changes_;
  // Per limit, where its changes are in changes_ (4 bytes a change; a store holds far fewer than
  // 4 billion changes).
  std::vector<std::vector<std::uint32_t>> changes_of_;
  int red_ = 0, yellow_ = 0;  // limited values now in a red and in a yellow state
};

}  // namespace veskar1
