// One walk over new records feeds the limit tracker and the pass tracker; pass statistics walk
// the pass's records again.
#include "analysis/record_analysis.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "views/record_time.h"

namespace veskar1 {

std::optional<std::int64_t> RecordClock::Time(std::int64_t n) {
  // Ids are only compared, so their byte order does not matter here.
  std::uint32_t id;
  std::memcpy(&id, store_.Record(n).timestamp_id.data(), sizeof id);
  if (!any_ || id != last_id_) {
    last_time_ = TimestampMilliseconds(store_.Timestamp(n));
    last_id_ = id;
    any_ = true;
  }
  return last_time_;
}

RecordAnalysis::RecordAnalysis(const RecordStore& store, LimitSet limits)
    : store_(store), limits_(std::move(limits)), clock_(store) {}

void RecordAnalysis::Reset() {
  limits_.Reset();
  passes_.Reset();
  clock_.Reset();
  count_ = 0;
}

void RecordAnalysis::Update(std::int64_t published) {
  published = std::min(published, store_.RecordCount());
  for (std::int64_t n = count_ + 1; n <= published; ++n) {
    const Bytes fields = store_.Fields(n);
    const Severity severity =
        limits_.Step(n, [fields](int index) { return DecodeValue(fields, index); });
    passes_.Step(n, clock_.Time(n), DecodeValue(fields, kBootCounterIndex),
                 DecodeValue(fields, kPacketCounterIndex), severity);
  }
  if (published > count_) count_ = published;
}

PassValues SummarizePass(const RecordStore& store, const Pass& pass) {
  Values min{}, max{}, sum{}, values;
  std::int64_t count = 0;
  RecordClock clock(store);
  for (std::int64_t n = pass.first_record; n <= pass.last_record; ++n) {
    if (!clock.Time(n)) continue;  // an untimed record amid the pass belongs to no pass
    DecodeFields(store.Fields(n), values);
    if (count++ == 0) {
      min = max = values;
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
      const double v = values[i];
      min[i] = v < min[i] ? v : min[i];
      max[i] = v > max[i] ? v : max[i];
      sum[i] += v;
    }
  }
  PassValues out{min, max, {}};
  if (count > 0) {
    for (std::size_t i = 0; i < sum.size(); ++i) out.mean[i] = sum[i] / static_cast<double>(count);
  }
  return out;
}

}  // namespace veskar1
