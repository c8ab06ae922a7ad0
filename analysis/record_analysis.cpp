// One walk over new records feeds the limit tracker and the pass tracker.
#include "analysis/record_analysis.h"

#include <cstring>
#include <utility>

#include "decoder/record_time.h"

namespace veskar1 {

RecordAnalysis::RecordAnalysis(const RecordStore& store, LimitSet limits)
    : store_(store), limits_(std::move(limits)) {}

void RecordAnalysis::Reset() {
  limits_.Reset();
  passes_.Reset();
  count_ = 0;
  last_id_ = 0;
  last_time_.reset();
}

void RecordAnalysis::Update() {
  const std::int64_t published = store_.RecordCount();
  Values values;
  for (std::int64_t n = count_ + 1; n <= published; ++n) {
    const TelemetryRecord& record = store_.Record(n);
    // Ids are only compared, so their byte order does not matter here.
    std::uint32_t id;
    std::memcpy(&id, record.timestamp_id.data(), sizeof id);
    if (n == 1 || id != last_id_) {
      last_time_ = TimestampMilliseconds(store_.Timestamp(n));
      last_id_ = id;
    }
    DecodeFields(record.Fields(), values);
    passes_.Step(n, last_time_, values, limits_.Step(n, values));
  }
  if (published > count_) count_ = published;
}

}  // namespace veskar1
