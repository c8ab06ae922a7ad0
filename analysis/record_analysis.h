// Limit states and passes of a store's records, both taken in by one walk over the records;
// values are decoded through the layout table every export uses, only those the limits and the
// counters need, and times come from the one index of the records' times (views/record_time.h).
// Extended by Update() as a live source appends; a store that was Reset (a new load) needs
// Reset() here. A pass's value statistics are summed from its records when asked.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "analysis/limit_tracker.h"
#include "analysis/passes.h"
#include "decoder/record_store.h"
#include "views/record_time.h"

namespace veskar1 {

class RecordAnalysis {
 public:
  // With an index of the records' times of its own.
  RecordAnalysis(const RecordStore& store, LimitSet limits);
  // With the index the window's views keep, so that each timestamp is read once in all: Update()
  // extends it if need be, and a new generation of it (the store emptied) starts the analysis
  // again. times must outlive the analysis.
  RecordAnalysis(RecordTimes& times, LimitSet limits);

  // Takes in the records published since the last call: up to `published`, or every record the
  // store has published. Use from one thread.
  void Update(std::int64_t published);
  void Update() { Update(store_.RecordCount()); }
  // Forgets every record taken in (and the times, when the index is its own).
  void Reset();

  // Records taken in: 1..Count().
  std::int64_t Count() const { return count_; }
  const LimitTracker& limits() const { return limits_; }
  const PassTracker& passes() const { return passes_; }
  const RecordStore& store() const { return store_; }
  const RecordTimes& times() const { return *times_; }

 private:
  void Forget();

  const RecordStore& store_;
  std::unique_ptr<RecordTimes> own_times_;  // null when the index is shared
  RecordTimes* times_;
  std::uint64_t times_generation_;
  LimitTracker limits_;
  PassTracker passes_;
  std::int64_t count_ = 0;
  std::size_t run_ = 0;  // the run of record count_ in the index
};

// Every value's minimum, maximum and mean over the records of a pass (its timed records).
struct PassValues {
  Values min{}, max{}, mean{};
};
// times: an index of store's times holding the pass's records.
PassValues SummarizePass(const RecordStore& store, const RecordTimes& times, const Pass& pass);

}  // namespace veskar1
