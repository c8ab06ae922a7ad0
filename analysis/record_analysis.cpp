// One walk over new records feeds the limit tracker and the pass tracker; pass statistics walk
// the pass's records again.
#include "analysis/record_analysis.h"

#include <algorithm>
#include <utility>

#include "decoder/catalogue.h"

namespace veskar1 {

namespace {

// The time of run r of times, or none.
std::optional<std::int64_t> RunTime(const RecordTimes& times, std::size_t r) {
  const std::int64_t t = times.Runs()[r].time;
  if (t == RecordTimes::kNoTime) return std::nullopt;
  return t;
}

// The run holding record n, moved on from run r (which holds a record before n).
std::size_t RunFrom(const RecordTimes& times, std::size_t r, std::int64_t n) {
  const auto runs = times.Runs();
  while (r + 1 < runs.size() && runs[r + 1].first <= n) ++r;
  return r;
}

}  // namespace

RecordAnalysis::RecordAnalysis(const RecordStore& store, LimitSet limits)
    : store_(store),
      own_times_(std::make_unique<RecordTimes>(store)),
      times_(own_times_.get()),
      times_generation_(times_->Generation()),
      limits_(std::move(limits)) {}

RecordAnalysis::RecordAnalysis(RecordTimes& times, LimitSet limits)
    : store_(times.store()),
      times_(&times),
      times_generation_(times.Generation()),
      limits_(std::move(limits)) {}

void RecordAnalysis::Forget() {
  limits_.Reset();
  passes_.Reset();
  count_ = 0;
  run_ = 0;
}

void RecordAnalysis::Reset() {
  Forget();
  if (own_times_ != nullptr) own_times_->Reset();
  times_generation_ = times_->Generation();
}

void RecordAnalysis::Update(std::int64_t published) {
  times_->Update(published);  // nothing to do when the views have taken the records in already
  if (times_->Generation() != times_generation_) {
    Forget();
    times_generation_ = times_->Generation();
  }
  published = std::min(published, times_->Count());
  for (std::int64_t n = count_ + 1; n <= published; ++n) {
    run_ = RunFrom(*times_, run_, n);
    const Bytes fields = store_.Fields(n);
    const Severity severity =
        limits_.Step(n, [fields](int index) { return DecodeValue(fields, index); });
    passes_.Step(n, RunTime(*times_, run_), DecodeValue(fields, kBootCounter),
                 DecodeValue(fields, kPacketCounter), severity);
  }
  if (published > count_) count_ = published;
}

PassValues SummarizePass(const RecordStore& store, const RecordTimes& times, const Pass& pass) {
  Values min{}, max{}, sum{}, values;
  std::int64_t count = 0;
  std::size_t run = times.RunOf(pass.first_record);
  for (std::int64_t n = pass.first_record; n <= pass.last_record; ++n) {
    run = RunFrom(times, run, n);
    if (!RunTime(times, run)) continue;  // an untimed record amid the pass belongs to no pass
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
