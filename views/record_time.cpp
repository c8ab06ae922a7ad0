// The run index of a store's records by their timestamps.
#include "views/record_time.h"

#include <algorithm>
#include <cstring>

namespace veskar1 {

void RecordTimes::Reset() {
  runs_.clear();
  runs_.shrink_to_fit();
  count_ = 0;
  untimed_ = 0;
  last_id_ = 0;
  ++generation_;
}

void RecordTimes::Update(std::int64_t published) {
  // Fewer records than taken in: the store was emptied, and nobody said so yet.
  if (store_.RecordCount() < count_) Reset();
  published = std::min(published, store_.RecordCount());
  for (std::int64_t n = count_ + 1; n <= published; ++n) {
    // Ids are only compared, so their byte order does not matter here.
    std::uint32_t id;
    std::memcpy(&id, store_.Record(n).timestamp_id.data(), sizeof id);
    if (runs_.empty() || id != last_id_) {
      runs_.push_back({n, store_.TimestampTime(n).value_or(kNoTime)});
      last_id_ = id;
    }
    if (runs_.back().time == kNoTime) ++untimed_;
  }
  count_ = std::max(count_, published);
}

std::size_t RecordTimes::RunOf(std::int64_t n) const {
  const auto after = std::upper_bound(runs_.begin(), runs_.end(), n,
                                      [](std::int64_t m, const Run& run) { return m < run.first; });
  return static_cast<std::size_t>(after - runs_.begin()) - 1;
}

std::optional<std::int64_t> RecordTimes::Time(std::int64_t n) const {
  const std::int64_t t = runs_[RunOf(n)].time;
  if (t == kNoTime) return std::nullopt;
  return t;
}

std::int64_t RecordTimes::FirstAtOrAfter(std::int64_t t) const {
  // A run's first record is the first record of its time in that run, so the first run (in
  // record order) at or after t starts with the answer. kNoTime is below every target.
  for (const Run& run : runs_) {
    if (run.time != kNoTime && run.time >= t) return run.first;
  }
  return 0;
}

}  // namespace veskar1
