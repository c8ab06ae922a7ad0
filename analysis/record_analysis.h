// Limit states and passes of a store's records, both taken in by one walk over the records;
// values are decoded through the layout table every export uses, only those the limits and the
// counters need. Extended by Update() as a live source appends; a store that was Reset (a new
// load) needs Reset() here. A pass's value statistics are summed from its records when asked.
#pragma once

#include <cstdint>
#include <optional>

#include "analysis/limit_tracker.h"
#include "analysis/passes.h"
#include "decoder/record_store.h"

namespace veskar1 {

// The times of records asked for in rising record order: each run of records sharing a
// timestamp text has its text parsed once.
class RecordClock {
 public:
  explicit RecordClock(const RecordStore& store) : store_(store) {}
  // The time of record n's timestamp (ms since 1970), or none when it has no usable time.
  std::optional<std::int64_t> Time(std::int64_t n);
  // Forgets the run it knows: for a store that was Reset.
  void Reset() { any_ = false; }

 private:
  const RecordStore& store_;
  bool any_ = false;
  std::uint32_t last_id_ = 0;
  std::optional<std::int64_t> last_time_;
};

class RecordAnalysis {
 public:
  RecordAnalysis(const RecordStore& store, LimitSet limits);

  // Takes in the records published since the last call: up to `published`, or every record the
  // store has published. Use from one thread.
  void Update(std::int64_t published);
  void Update() { Update(store_.RecordCount()); }
  // Forgets every record taken in.
  void Reset();

  // Records taken in: 1..Count().
  std::int64_t Count() const { return count_; }
  const LimitTracker& limits() const { return limits_; }
  const PassTracker& passes() const { return passes_; }
  const RecordStore& store() const { return store_; }

 private:
  const RecordStore& store_;
  LimitTracker limits_;
  PassTracker passes_;
  RecordClock clock_;
  std::int64_t count_ = 0;
};

// Every value's minimum, maximum and mean over the records of a pass (its timed records).
struct PassValues {
  Values min{}, max{}, mean{};
};
PassValues SummarizePass(const RecordStore& store, const Pass& pass);

}  // namespace veskar1
