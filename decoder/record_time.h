// The UTC time of records: the date and time read from a timestamp text, and an index of the runs
// of records that share a timestamp, so that the time axis, its statistics and "Go to" a time
// never parse a text more than once per run, however many records the store holds.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "decoder/record_store.h"

namespace veskar1 {

// Milliseconds since 1970-01-01 00:00 UTC of a timestamp text: "YYYY-MM-DD HH:MM:SS" (a "T" may
// stand for the blank), optionally followed by "." and any number of fraction digits (read to
// the millisecond, the rest dropped), then optional blanks and the first "UTC" of the text.
// Whatever precedes the date (a receiver's command byte, a tab) is ignored, but not a digit:
// "12013-..." is no date. A date that does not exist (2013-02-30, 25:00, 09:60) or a text
// without a date and time before "UTC" gives none. A leap second (:60) counts as the next
// minute's first second.
std::optional<std::int64_t> TimestampMilliseconds(std::string_view text);

// Milliseconds since 1970 of a time typed by a user: "YYYY-MM-DD", "YYYY-MM-DD HH:MM",
// "YYYY-MM-DD HH:MM:SS" or with a fraction, optionally followed by "UTC"; blanks around are
// ignored. Anything else, or a date that does not exist, gives none.
std::optional<std::int64_t> TypedUtcMilliseconds(std::string_view text);

// Days since 1970-01-01 of a proleptic Gregorian date, or none when the date does not exist.
std::optional<std::int64_t> DaysFromCivil(int year, int month, int day);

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
// Each run's text is parsed once, when the run is taken in. Built on first use and extended by
// Update() as the store grows (a live source appends); a store that was Reset needs Reset() here.
// Use from one thread; 16 bytes a run (a log with a timestamp every 10 records: 16 MB for 10M).
class RecordTimes {
 public:
  struct Run {
    std::int64_t first;  // its first record
    std::int64_t time;   // ms since 1970, or kNoTime
  };
  static constexpr std::int64_t kNoTime = INT64_MIN;

  explicit RecordTimes(const RecordStore& store) : store_(store) {}

  // Takes in the records published since the last call.
  void Update();
  // Forgets every run: for a store that was Reset (or reloaded).
  void Reset();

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
  std::vector<Run> runs_;
  std::int64_t count_ = 0;
  std::int64_t untimed_ = 0;
  std::uint32_t last_id_ = 0;  // timestamp id of record count_
};

}  // namespace veskar1
