// The window's judgement of its records: the limit states and passes of the records on show,
// extended as records are announced and started afresh when the store is emptied, with the
// limits in force (from the settings file or File > Load Limits); what the status line says of a
// record, when live reception counts as stale, and which pass a step goes to. Free of Qt, so
// that the panel, table, chart, alarms and passes views all read one analysis.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "analysis/limits.h"
#include "analysis/record_analysis.h"
#include "decoder/record_store.h"
#include "views/series_view.h"

namespace veskar1 {

class AnalysisViews {
 public:
  // With an index of the records' times of its own.
  explicit AnalysisViews(const RecordStore& store);
  // Reading the times from the index the mission views keep (MissionViews::Times()), so that the
  // window reads each timestamp once; times must outlive this.
  explicit AnalysisViews(RecordTimes& times);

  // Puts limits in force and judges the records taken in so far again under them.
  void SetLimits(LimitSet limits);
  const LimitSet& Limits() const { return analysis_->limits().limits(); }
  bool HasLimits() const { return !Limits().empty(); }

  // Records 1..count of the store are published; fresh: the store was emptied since the last
  // call. Returns how many changes to a red state the new records brought.
  int Follow(std::int64_t count, bool fresh);

  const RecordAnalysis& Analysis() const { return *analysis_; }
  // The state of value `index` at record n; GREEN for a record not taken in yet.
  LimitState StateAt(int index, std::int64_t n) const;
  // How many values are out of their limits at record n (0 for a record not taken in yet).
  int OutOfLimitsAt(std::int64_t n) const;
  // Whether a limited value is red at record n.
  bool AnyRedAt(std::int64_t n) const;
  // The pass (0-based) record n belongs to, or none (a record without a usable time, or one not
  // taken in yet).
  std::optional<int> PassOf(std::int64_t n) const;
  // The pass to show after a step from record n: the one before (step -1) or after (+1) the
  // pass of n; from a record between passes, the nearest pass in that direction. None at the end.
  std::optional<int> SteppedPass(std::int64_t n, int step) const;
  // The index in Changes() of the first change at record n or later.
  std::size_t FirstChangeFrom(std::int64_t n) const;
  // The span of axis, in seconds since 1970, that shows pass `pass` (0-based) whole with a margin
  // either side: from its first record's x to its last record's (the records under the pass's
  // last timestamp are drawn after it); none for a pass not taken in.
  std::optional<std::pair<double, double>> PassSpan(int pass, const TimeAxis& axis) const;

 private:
  const RecordStore& store_;
  RecordTimes* times_ = nullptr;  // the shared index, or null for one of its own
  std::unique_ptr<RecordAnalysis> analysis_;
};

// The status line's part about the record shown: "3 values out of limits", "1 value out of
// limits", "all values within limits"; empty without limits.
std::string OutOfLimitsText(int out_of_limits, bool limits_given);

// Whether live reception counts as stale at now_ms: no record for stale_minutes since
// last_heard_ms.
bool IsStale(std::int64_t last_heard_ms, std::int64_t now_ms, int stale_minutes);

}  // namespace veskar1
