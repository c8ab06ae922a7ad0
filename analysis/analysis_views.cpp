// The window's limit states and passes, kept in step with the records published.
#include "analysis/analysis_views.h"

#include <algorithm>

namespace veskar1 {

namespace {
constexpr std::int64_t kMsPerMinute = 60'000;
constexpr double kMsPerSecond = 1000;
// A pass of one record still gets a visible span on the time axis.
constexpr double kPassMarginSeconds = 30;
// A longer pass gets its length divided by this either side.
constexpr double kPassMarginDivisor = 50;
}  // namespace

// Starts with an empty LimitSet and a null times_, so HasLimits() is false until SetLimits, and
// SetLimits later rebuilds the analysis against the store alone.
AnalysisViews::AnalysisViews(const RecordStore& store)
    : store_(store), analysis_(std::make_unique<RecordAnalysis>(store, LimitSet{})) {}

AnalysisViews::AnalysisViews(RecordTimes& times)
    : store_(times.store()),
      times_(&times),
      analysis_(std::make_unique<RecordAnalysis>(times, LimitSet{})) {}

void AnalysisViews::SetLimits(LimitSet limits) {
  // Count is read before the old analysis is replaced, because the new one starts with no records
  // taken in. Updating it to that count judges again exactly the records already followed; any
  // published beyond them are left for the next Follow.
  const std::int64_t count = analysis_->Count();
  analysis_ = times_ != nullptr ? std::make_unique<RecordAnalysis>(*times_, std::move(limits))
                                : std::make_unique<RecordAnalysis>(store_, std::move(limits));
  analysis_->Update(count);  // the records announced so far, no more
}

int AnalysisViews::Follow(std::int64_t count, bool fresh) {
  if (fresh) analysis_->Reset();
  // Without fresh, an announcement of no new records returns 0 without updating. After a reset the
  // update always runs, even for a count of 0.
  if (count <= analysis_->Count() && !fresh) return 0;
  // The changes list only grows during Update, so the count before it marks where the new changes
  // begin. Example: 5 changes before and 8 after, with the 6th and 8th red, gives 2.
  const std::size_t before = analysis_->limits().Changes().size();
  analysis_->Update(count);
  const auto changes = analysis_->limits().Changes();
  return static_cast<int>(std::count_if(changes.begin() + static_cast<std::ptrdiff_t>(before),
                                        changes.end(),
                                        [](const StateChange& c) { return IsRed(c.state); }));
}

LimitState AnalysisViews::StateAt(int index, std::int64_t n) const {
  // Records outside 1..Count() are answered here, because the tracker's StateAt is only defined
  // for records taken in.
  if (n < 1 || n > analysis_->Count()) return LimitState::kGreen;
  return analysis_->limits().StateAt(index, n);
}

int AnalysisViews::OutOfLimitsAt(std::int64_t n) const {
  if (n < 1 || n > analysis_->Count()) return 0;
  return analysis_->limits().OutOfLimitsAt(n);
}

bool AnalysisViews::AnyRedAt(std::int64_t n) const {
  // Every limit goes through StateAt, so a record not taken in yet is never red.
  for (const Limit& limit : Limits().limits) {
    if (IsRed(StateAt(limit.index, n))) return true;
  }
  return false;
}

std::optional<std::pair<double, double>> AnalysisViews::PassSpan(int pass,
                                                                 const TimeAxis& axis) const {
  const auto passes = analysis_->passes().Passes();
  if (pass < 0 || static_cast<std::size_t>(pass) >= passes.size()) return std::nullopt;
  const Pass& p = passes[static_cast<std::size_t>(pass)];
  // The axis x is used when it has one; otherwise the record's own time in ms is turned into
  // seconds.
  const double first =
      axis.RecordX(p.first_record).value_or(static_cast<double>(p.first_ms) / kMsPerSecond);
  const double last =
      axis.RecordX(p.last_record).value_or(static_cast<double>(p.last_ms) / kMsPerSecond);
  // Example: x from 1000 to 1600 gives a margin of 12 and a span of 988 to 1612. A one-record pass
  // at 1000 gets 970 to 1030.
  const double margin = last > first ? (last - first) / kPassMarginDivisor : kPassMarginSeconds;
  return std::pair{first - margin, last + margin};
}

std::optional<int> AnalysisViews::PassOf(std::int64_t n) const {
  const auto passes = analysis_->passes().Passes();
  // The first pass that ends at or after n.
  const auto it = std::lower_bound(passes.begin(), passes.end(), n,
                                   [](const Pass& p, std::int64_t r) { return p.last_record < r; });
  // Passes are in record order, so n lies in the found pass only if it also starts at or before n.
  // Example: with passes 1..10 and 15..20, n = 12 finds the second pass but is not in it.
  if (it == passes.end() || it->first_record > n) return std::nullopt;
  return static_cast<int>(it - passes.begin());
}

std::optional<int> AnalysisViews::SteppedPass(std::int64_t n, int step) const {
  const auto passes = analysis_->passes().Passes();
  const int count = static_cast<int>(passes.size());
  if (count == 0) return std::nullopt;
  int target = 0;
  if (const std::optional<int> at = PassOf(n)) {
    target = *at + step;
  } else {
    // Between passes: the first pass after n, or the last one before it.
    const auto after =
        std::lower_bound(passes.begin(), passes.end(), n,
                         [](const Pass& p, std::int64_t r) { return p.first_record < r; });
    const int next = static_cast<int>(after - passes.begin());
    // With passes 1..10 and 15..20 and n = 12, next is 1: step +1 gives 1 and step -1 gives 0.
    // Before the first pass, step -1 gives -1, which the check below turns into none. A step of 0
    // goes backwards.
    target = step > 0 ? next : next - 1;
  }
  if (target < 0 || target >= count) return std::nullopt;
  return target;
}

std::size_t AnalysisViews::FirstChangeFrom(std::int64_t n) const {
  const auto changes = analysis_->limits().Changes();
  // When no change is at n or later, this is Changes().size().
  return static_cast<std::size_t>(
      std::lower_bound(changes.begin(), changes.end(), n,
                       [](const StateChange& c, std::int64_t r) { return c.record < r; }) -
      changes.begin());
}

std::string OutOfLimitsText(int out_of_limits, bool limits_given) {
  if (!limits_given) return {};
  if (out_of_limits == 0) return "all values within limits";
  return std::to_string(out_of_limits) +
         (out_of_limits == 1 ? " value out of limits" : " values out of limits");
}

bool IsStale(std::int64_t last_heard_ms, std::int64_t now_ms, int stale_minutes) {
  // The int minutes are widened to 64 bits by the multiplication. Five minutes is 300000 ms, and a
  // gap of exactly that counts as stale.
  return now_ms - last_heard_ms >= stale_minutes * kMsPerMinute;
}

}  // namespace veskar1
