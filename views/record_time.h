// The UTC time of records: an index of the runs of records that share a timestamp, so that the
// time axis, its statistics, "Go to" a time and the analysis never read a time more than once per
// run, however many records the store holds.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "decoder/record_store.h"
#include "decoder/stable_array.h"
#include "decoder/timestamp_text.h"

namespace veskar1 {

// Consecutive timestamps further apart than this belong to different passes.
inline constexpr std::int64_t kDefaultGapMs = 10 * 60 * 1000;

// Whether a record timed `later` continues the pass of the timed record before it: at most gap_ms
// after it, and not earlier (the next file, or the receiver's clock set back, begins a pass).
// The time axis and the pass list both draw their lines here.
constexpr bool SamePass(std::int64_t earlier_ms, std::int64_t later_ms,
                        std::int64_t gap_ms = kDefaultGapMs) {
  const std::int64_t gap = later_ms - earlier_ms;
  return gap >= 0 && gap <= gap_ms;
}

// Records 1..Count() of a store as runs: consecutive records carrying the same timestamp text.
// Each run's time is read once, when the run is taken in: the one index of the records' times,
// which the time axis, "Go to" and the analysis (limits, passes) all read. Built on first use and
// extended by Update() as the store grows (a live source appends); a store that was Reset needs
// Reset() here (Update() sees it alone when the store holds fewer records than were taken in).
// Use from one thread; 16 bytes a run (a log with a timestamp every 10 records: 16 MB for 10M).
class RecordTimes {
 public:
  struct Run {
    std::int64_t first;  // its first record
    std::int64_t time;   // ms since 1970, or kNoTime
  };
  static constexpr std::int64_t kNoTime = INT64_MIN;

  explicit RecordTimes(const RecordStore& store) : store_(store) {}
  const RecordStore& store() const { return store_; }

  // Takes in the records published since the last call: up to `published`, or every record the
  // store has published.
  void Update(std::int64_t published);
  void Update() { Update(store_.RecordCount()); }
  // Forgets every run: for a store that was Reset (or reloaded).
  void Reset();
  // Changes with every Reset, so that indexes built over the runs know to start again.
  std::uint64_t Generation() const { return generation_; }

  // Records taken in: 1..Count().
  std::int64_t Count() const { return count_; }
  std::span<const Run> Runs() const { return runs_; }
  // The run holding record n (1 <= n <= Count()).
  std::size_t RunOf(std::int64_t n) const;
  // Records in run r.
  std::int64_t RunSize(std::size_t r) const {
    return (r + 1 < runs_.size() ? runs_[r + 1].first : count_ + 1) - runs_[r].first;
  }
  // The time of record n's timestamp, or none.
  std::optional<std::int64_t> Time(std::int64_t n) const;
  // Records whose timestamp has no usable date and time.
  std::int64_t UntimedCount() const { return untimed_; }
  // The first record in record order whose time is at or after t (ms since 1970), or 0 when
  // there is none. Times need not increase through the store (several files, clock jumps).
  std::int64_t FirstAtOrAfter(std::int64_t t) const;

 private:
  const RecordStore& store_;
  std::vector<Run, BlockAllocator<Run>> runs_;
  std::int64_t count_ = 0;
  std::int64_t untimed_ = 0;
  std::uint32_t last_id_ = 0;  // timestamp id of record count_
  std::uint64_t generation_ = 0;
};

}  // namespace veskar1
