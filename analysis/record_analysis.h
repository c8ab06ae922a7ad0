// Limit states and passes of a store's records, both taken in by one walk over the records:
// each record's values are decoded once, through the layout table every export uses. Extended
// by Update() as a live source appends; a store that was Reset (a new load) needs Reset() here.
#pragma once

#include <cstdint>
#include <optional>

#include "analysis/limit_tracker.h"
#include "analysis/passes.h"
#include "decoder/record_store.h"

namespace veskar1 {

class RecordAnalysis {
 public:
  RecordAnalysis(const RecordStore& store, LimitSet limits);

  // Takes in the records published since the last call. Use from one thread.
  void Update();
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
  std::int64_t count_ = 0;
  // The time of record count_'s timestamp, parsed once per run of records that share it.
  std::uint32_t last_id_ = 0;
  std::optional<std::int64_t> last_time_;
};

}  // namespace veskar1
