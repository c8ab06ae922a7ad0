// Chart points and statistics over records or time, from block summaries of the values.
#include "views/series_view.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace veskar1 {

namespace {

constexpr double kMsPerSecond = 1000;
// Values are decoded this many at a time: large enough for one pass, small enough for the cache.
constexpr std::int64_t kChunk = 4096;

// Calls f(n, value) for records first..last of value `index`, in record order.
template <typename F>
void ForEachValue(const RecordStore& store, int index, std::int64_t first, std::int64_t last,
                  F&& f) {
  std::array<double, kChunk> values;
  for (std::int64_t from = first; from <= last; from += kChunk) {
    const std::int64_t to = std::min(last, from + kChunk - 1);
    store.ValueColumn(index, from, to, values.data());
    for (std::int64_t n = from; n <= to; ++n) f(n, values[static_cast<std::size_t>(n - from)]);
  }
}

double XAt(const TimeAxis::Placement& p, std::int64_t k) {
  return p.x + static_cast<double>(k) * p.step;
}

double RunEndX(const TimeAxis::Placement& p) { return XAt(p, p.last - p.first); }

// The pixel columns of x0..x1 seconds.
struct Columns {
  Columns(double x0, double x1, int columns)
      : x0(x0), width(x1 > x0 ? x1 - x0 : 1), count(std::max(columns, 1)) {}
  // Multiplied before dividing: a record on a column's first x lands in that column exactly.
  int Of(double x) const { return std::min(static_cast<int>((x - x0) * count / width), count - 1); }

  double x0, width;
  int count;
};

}  // namespace

// One step of a walk along the time axis, as the binning takes it: a pass begins at x
// (kBreak); record `first` lies at x, outside the range (kOutside); records first..last, held by
// runs run_first..run_last, lie in `column` (kRange).
struct TimeStep {
  enum Kind { kBreak, kOutside, kRange };
  Kind kind;
  double x = 0;
  std::int64_t first = 0, last = 0;
  int column = 0;
  std::size_t run_first = 0, run_last = 0;
};

// Walks the stretches of a time axis. For a range of x, each stretch holds its records in three
// spans of records: before the range, in it, and after it, found by bisection since x never
// decreases along a stretch. The walk hands on what the binning needs of each span: of the span
// before, its last record and whether a pass began in it; of the span inside, the records of each
// column, split where a pass begins; of the span after, its first record. Binning these steps
// gives the points that taking every run in turn gives.
class TimeWalk {
 public:
  explicit TimeWalk(const TimeAxis& axis) : axis_(axis), runs_(axis.times_.Runs()) {
    axis.UpdateIndex();
  }

  // Calls take(const TimeStep&) stretch by stretch in record order. With columns, the steps
  // above; without, one kRange for each stretch's records in x0..x1 (for statistics alone).
  template <typename F>
  void Walk(double x0, double x1, const Columns* columns, F&& take) const;

  // The x of record n, held by one of runs lo..hi.
  double X(std::int64_t n, std::size_t lo, std::size_t hi) const {
    const TimeAxis::Placement p = axis_.Place(RunOf(n, lo, hi));
    return XAt(p, n - p.first);
  }

  // The timed record nearest to x, the first in record order among equals, or 0 when none.
  std::int64_t Nearest(double x) const;

 private:
  struct Found {
    std::int64_t n;   // hi + 1 when none
    std::size_t run;  // holding n, when found
  };

  std::size_t RunOf(std::int64_t n, std::size_t lo, std::size_t hi) const {
    const auto after =
        std::upper_bound(runs_.begin() + static_cast<std::ptrdiff_t>(lo),
                         runs_.begin() + static_cast<std::ptrdiff_t>(hi) + 1, n,
                         [](std::int64_t m, const RecordTimes::Run& run) { return m < run.first; });
    return static_cast<std::size_t>(after - runs_.begin()) - 1;
  }
  std::int64_t RunLast(std::size_t r) const {
    return runs_[r].first + axis_.times_.RunSize(r) - 1;
  }
  double FirstX(std::size_t r) const { return static_cast<double>(runs_[r].time) / kMsPerSecond; }
  bool StartsPass(std::size_t r) const {
    return std::binary_search(axis_.pass_starts_.begin(), axis_.pass_starts_.end(), r);
  }
  // The last run of a..b that begins a pass.
  std::optional<std::size_t> LastPassStart(std::size_t a, std::size_t b) const {
    const auto& starts = axis_.pass_starts_;
    const auto after = std::upper_bound(starts.begin(), starts.end(), b);
    if (a > b || after == starts.begin() || *(after - 1) < a) return std::nullopt;
    return *(after - 1);
  }

  // The first record of lo..hi (one stretch's, held by runs run..last_run) whose x satisfies
  // pred, a test that turns from false to true along the stretch.
  template <typename Pred>
  Found FirstWhere(std::size_t run, std::size_t last_run, std::int64_t lo, std::int64_t hi,
                   Pred pred) const {
    if (lo > hi) return {hi + 1, last_run};
    // Galloping from `run`: the answer is usually a few runs on (the next column), so the
    // bisection that follows stays within a short, cached stretch of the index.
    const auto before = [&](std::size_t r) { return !pred(FirstX(r)); };
    std::size_t low = run + 1, high = last_run + 1;  // the first run to satisfy pred is in low..high
    std::size_t step = 1;
    for (; low + step - 1 < high && before(low + step - 1); step *= 2) low += step;
    high = std::min(high, low + step - 1);
    while (low < high) {
      const std::size_t mid = low + (high - low) / 2;
      if (before(mid)) {
        low = mid + 1;
      } else {
        high = mid;
      }
    }
    const std::size_t next = low;  // last_run + 1: none
    // The answer is in the run before `next`, or is next's first record.
    const TimeAxis::Placement p = axis_.Place(next - 1);
    std::int64_t k = std::max(lo, p.first) - p.first;
    std::int64_t end = std::min(hi, p.last) - p.first + 1;
    for (std::int64_t top = end; k < top;) {
      const std::int64_t mid = k + (top - k) / 2;
      if (pred(XAt(p, mid))) {
        top = mid;
      } else {
        k = mid + 1;
      }
    }
    if (k < end) return {p.first + k, next - 1};
    if (next <= last_run && runs_[next].first <= hi) return {runs_[next].first, next};
    return {hi + 1, last_run};
  }

  const TimeAxis& axis_;
  std::span<const RecordTimes::Run> runs_;
};

template <typename F>
void TimeWalk::Walk(double x0, double x1, const Columns* columns, F&& take) const {
  const auto break_at = [&](double x) { take(TimeStep{TimeStep::kBreak, x}); };
  const auto outside = [&](double x, std::int64_t n) {
    take(TimeStep{TimeStep::kOutside, x, n, n});
  };
  for (const TimeAxis::Stretch& s : axis_.stretches_) {
    const std::size_t ra = s.first_run, rb = s.last_run;
    const std::int64_t first = runs_[ra].first, last = RunLast(rb);
    const Found in = FirstWhere(ra, rb, first, last, [&](double x) { return x >= x0; });
    const Found after = FirstWhere(in.n <= last ? in.run : rb, rb, in.n, last,
                                   [&](double x) { return x > x1; });
    const std::int64_t m0 = in.n, r0 = after.n;  // the range holds m0..r0 - 1
    if (columns == nullptr) {
      if (m0 < r0) take(TimeStep{TimeStep::kRange, 0, m0, r0 - 1});
      continue;
    }
    if (m0 > first) {
      const std::size_t rl = RunOf(m0 - 1, ra, rb);
      if (const auto pass = LastPassStart(ra, rl)) break_at(FirstX(*pass));
      outside(X(m0 - 1, rl, rl), m0 - 1);
    }
    if (m0 < r0) {
      // A pass beginning inside a column's records changes nothing once the binning is filling
      // that column; it matters only before the first pass of the span has begun, while the
      // binning may still be ignoring records past the end of an earlier stretch. So pieces are
      // cut at pass starts only until the first one, and otherwise at the columns' borders.
      bool passed = false;
      std::size_t run = in.run;  // holds pos
      // The run holding a record found at n's run `found`, for record n - 1.
      const auto run_before = [&](std::int64_t n, std::size_t found) {
        return runs_[found].first < n ? found : found - 1;
      };
      const std::size_t end_run = r0 <= last ? run_before(r0, after.run) : rb;  // holds r0 - 1
      for (std::int64_t pos = m0; pos < r0;) {
        if (runs_[run].first == pos && StartsPass(run)) {
          break_at(FirstX(run));
          passed = true;
        }
        std::int64_t stop = r0;  // this piece ends before it
        std::size_t stop_run = end_run;  // holds stop - 1
        if (!passed) {
          const auto& starts = axis_.pass_starts_;
          const auto pass = std::upper_bound(starts.begin(), starts.end(), run);
          if (pass != starts.end() && *pass <= rb && runs_[*pass].first < r0) {
            stop = runs_[*pass].first;
            stop_run = *pass - 1;
          }
        }
        const int column = columns->Of(X(pos, run, run));
        const Found next = FirstWhere(run, stop_run, pos, stop - 1,
                                      [&](double x) { return columns->Of(x) > column; });
        const bool column_ends = next.n < stop;
        const std::size_t last_run = column_ends ? run_before(next.n, next.run) : stop_run;
        take(TimeStep{TimeStep::kRange, 0, pos, next.n - 1, column, run, last_run});
        pos = next.n;
        run = column_ends ? next.run : stop_run + 1;
      }
    }
    if (r0 <= last) {
      const std::size_t rr = after.run;
      if (runs_[rr].first == r0 && StartsPass(rr)) break_at(FirstX(rr));
      // Past its first record the binning ignores all until the next pass: the passes beginning
      // later in the span show nothing, and the next pass after them breaks the line anyway.
      outside(X(r0, rr, rr), r0);
    }
  }
}

std::int64_t TimeWalk::Nearest(double x) const {
  std::int64_t best = 0;
  double best_distance = 0;
  const auto consider = [&](std::int64_t n, std::size_t run) {
    const double distance = std::fabs(X(n, run, run) - x);
    if (best == 0 || distance < best_distance) {
      best = n;
      best_distance = distance;
    }
  };
  // x never decreases along a stretch, so the distance to x falls until the first record at or
  // after x and rises from there: the nearest is that record or the last one before it, taken
  // as the first of the records sharing its x. Stretches come in record order, so the earlier
  // record wins a tie.
  for (const TimeAxis::Stretch& s : axis_.stretches_) {
    const std::size_t ra = s.first_run, rb = s.last_run;
    const std::int64_t first = runs_[ra].first, last = RunLast(rb);
    const Found at = FirstWhere(ra, rb, first, last, [x](double v) { return v >= x; });
    if (at.n > first) {
      const std::size_t run = RunOf(at.n - 1, ra, rb);
      const double before_x = X(at.n - 1, run, run);
      const Found equal =
          FirstWhere(ra, rb, first, last, [before_x](double v) { return v >= before_x; });
      consider(equal.n, equal.run);
    }
    if (at.n <= last) consider(at.n, at.run);
  }
  return best;
}

namespace {

ColumnBand BandOf(const Extremes& e, double x, double half_width, std::size_t polyline) {
  return {x, half_width, e.min, e.max, e.sum / static_cast<double>(e.count), e.count, polyline};
}

// Builds polylines of the time axis from the steps of a walk, keeping of each pixel column its
// minimum and maximum in the order of x. The records of one column are summarised through the
// value blocks, so a column of a million records costs about as much as one of a hundred. Points
// outside x0..x1 are kept only as the last one before x0 and the first one after x1 of each
// polyline, so the line runs to the chart's edges.
class Binner {
 public:
  Binner(const ValueBlocks& values, const TimeWalk& walk, double x0, double x1,
         const Columns& columns, ChartPoints& out)
      : values_(values), walk_(walk), x0_(x0), x1_(x1), columns_(columns), out_(out) {}

  void Take(const TimeStep& step) {
    switch (step.kind) {
      case TimeStep::kBreak:
        Break(step.x);
        break;
      case TimeStep::kOutside:
        AddOutside(step.x, step.first);
        break;
      case TimeStep::kRange:
        AddRange(step.column, step.first, step.last, step.run_first, step.run_last);
        break;
    }
  }

  // The next point, at next_x, begins a new pass: a new polyline, unless it falls in the column
  // being filled, where a gap narrower than a column could not be seen anyway. Many passes in
  // one column thus still give two points.
  void Break(double next_x) {
    if (bin_ && next_x >= x0_ && next_x <= x1_ && columns_.Of(next_x) == column_) return;
    Flush();
    has_before_ = false;
    past_end_ = false;
    open_ = false;
  }

  // Records first..last (held by runs run_first..run_last), all with x in column `column` of
  // x0..x1.
  void AddRange(int column, std::int64_t first, std::int64_t last, std::size_t run_first,
                std::size_t run_last) {
    if (past_end_) return;
    if (bin_ && column == column_) {
      bin_run_last_ = run_last;
      if (first == pending_last_ + 1) {
        pending_last_ = last;
        return;
      }
      Merge(bin_extremes_, values_.Over(pending_first_, pending_last_));
    } else {
      Flush();
      EmitBefore();
      bin_ = true;
      column_ = column;
      bin_extremes_ = Extremes();
      bin_run_first_ = run_first;
      bin_run_last_ = run_last;
    }
    pending_first_ = first;
    pending_last_ = last;
  }

  // Record n at x outside x0..x1.
  void AddOutside(double x, std::int64_t n) {
    if (past_end_) return;
    if (x < x0_) {
      before_x_ = x;
      before_n_ = n;
      has_before_ = true;
      return;
    }
    past_end_ = true;
    if (!open_ && !bin_ && !has_before_) return;  // wholly after the range: nothing in it
    Flush();
    EmitBefore();
    Emit(x, Value(n));
  }

  void Flush() {
    if (!bin_) return;
    bin_ = false;
    Merge(bin_extremes_, values_.Over(pending_first_, pending_last_));
    const Extremes& e = bin_extremes_;
    const double min_x = X(e.min_n), max_x = X(e.max_n);
    const bool min_first = min_x <= max_x;
    Emit(min_first ? min_x : max_x, min_first ? e.min : e.max);
    if (e.min_n != e.max_n) Emit(min_first ? max_x : min_x, min_first ? e.max : e.min);
    const double column_width = columns_.width / columns_.count;
    const double centre = columns_.x0 + column_width * (column_ + 0.5);
    out_.bands.push_back(BandOf(e, centre, 0.5 * column_width, out_.starts.size() - 1));
  }

 private:
  // The column's records are held by runs bin_run_first_..bin_run_last_.
  double X(std::int64_t n) const { return walk_.X(n, bin_run_first_, bin_run_last_); }
  double Value(std::int64_t n) const { return values_.store().Value(n, values_.index()); }
  void EmitBefore() {
    if (!has_before_) return;
    has_before_ = false;
    Emit(before_x_, Value(before_n_));
  }
  void Emit(double x, double y) {
    if (!open_) {
      out_.starts.push_back(out_.x.size());
      open_ = true;
    }
    out_.x.push_back(x);
    out_.y.push_back(y);
  }

  const ValueBlocks& values_;
  const TimeWalk& walk_;
  double x0_, x1_;
  Columns columns_;
  ChartPoints& out_;
  bool open_ = false;      // a polyline is being drawn
  bool past_end_ = false;  // this polyline has left the range at x1
  bool has_before_ = false;
  double before_x_ = 0;
  std::int64_t before_n_ = 0;
  bool bin_ = false;  // a column is being filled
  int column_ = 0;
  Extremes bin_extremes_;  // of the column's records before the pending range
  std::int64_t pending_first_ = 0, pending_last_ = 0;
  std::size_t bin_run_first_ = 0, bin_run_last_ = 0;
};

ValueStats StatsOf(const Extremes& e) {
  ValueStats stats;
  if (e.count == 0) return stats;
  stats.count = e.count;
  stats.min = e.min;
  stats.max = e.max;
  stats.mean = e.sum / static_cast<double>(e.count);
  return stats;
}

// Statistics over the records of a walk's ranges: neighbouring ranges make one range of records,
// summarised at once for every value.
class StatsFolder {
 public:
  explicit StatsFolder(std::span<const ValueBlocks* const> values)
      : values_(values), all_(values.size()) {}

  void Add(std::int64_t first, std::int64_t last) {
    if (first != to_ + 1) {
      Close();
      from_ = first;
    }
    to_ = last;
  }
  std::vector<ValueStats> Finish() {
    Close();
    std::vector<ValueStats> stats;
    for (const Extremes& e : all_) stats.push_back(StatsOf(e));
    return stats;
  }

 private:
  void Close() {
    if (from_ > to_) return;
    for (std::size_t k = 0; k < values_.size(); ++k) Merge(all_[k], values_[k]->Over(from_, to_));
  }

  std::span<const ValueBlocks* const> values_;
  std::vector<Extremes> all_;
  std::int64_t from_ = 0, to_ = -1;
};

}  // namespace

bool TimeAxis::SamePass(std::size_t earlier, std::size_t later) const {
  return veskar1::SamePass(times_.Runs()[earlier].time, times_.Runs()[later].time, gap_ms_);
}

std::optional<std::size_t> TimeAxis::PreviousTimed(std::size_t r) const {
  const auto runs = times_.Runs();
  while (r-- > 0) {
    if (runs[r].time != RecordTimes::kNoTime) return r;
  }
  return std::nullopt;
}

std::optional<std::size_t> TimeAxis::NextTimed(std::size_t r) const {
  const auto runs = times_.Runs();
  while (++r < runs.size()) {
    if (runs[r].time != RecordTimes::kNoTime) return r;
  }
  return std::nullopt;
}

TimeAxis::Placement TimeAxis::Place(std::size_t r, std::optional<std::size_t> previous,
                                    std::optional<std::size_t> next) const {
  const auto runs = times_.Runs();
  const bool continues = previous && SamePass(*previous, r);
  double step_ms = 0;
  if (next && SamePass(r, *next)) {
    step_ms = static_cast<double>(runs[*next].time - runs[r].time) /
              static_cast<double>(times_.RunSize(r));
  } else if (continues) {
    step_ms = static_cast<double>(runs[r].time - runs[*previous].time) /
              static_cast<double>(times_.RunSize(*previous));
    // The records came before the next timestamp, even one that begins another pass.
    if (next && runs[*next].time > runs[r].time) {
      step_ms = std::min(step_ms, static_cast<double>(runs[*next].time - runs[r].time) /
                                      static_cast<double>(times_.RunSize(r)));
    }
  }
  return {runs[r].first, runs[r].first + times_.RunSize(r) - 1,
          static_cast<double>(runs[r].time) / kMsPerSecond, step_ms / kMsPerSecond, !continues};
}

std::optional<double> TimeAxis::RecordX(std::int64_t n) const {
  if (n < 1 || n > times_.Count()) return std::nullopt;
  const std::size_t r = times_.RunOf(n);
  if (times_.Runs()[r].time == RecordTimes::kNoTime) return std::nullopt;
  const Placement p = Place(r, PreviousTimed(r), NextTimed(r));
  return p.x + static_cast<double>(n - p.first) * p.step;
}

std::int64_t TimeAxis::NearestRecord(double x) const { return TimeWalk(*this).Nearest(x); }

std::optional<std::pair<double, double>> TimeAxis::Extent() const {
  // A stretch begins at its first record's x and ends at its last record's.
  UpdateIndex();
  std::optional<std::pair<double, double>> extent;
  for (const Stretch& s : stretches_) {
    const double low = Place(s.first_run).x, high = RunEndX(Place(s.last_run));
    if (!extent) extent.emplace(low, high);
    extent->first = std::min(extent->first, low);
    extent->second = std::max(extent->second, high);
  }
  return extent;
}

void TimeAxis::UpdateIndex() const {
  const auto runs = times_.Runs();
  if (indexed_generation_ != times_.Generation() || runs.size() < indexed_runs_) {
    stretches_.clear();
    pass_starts_.clear();
    indexed_runs_ = 0;
    indexed_generation_ = times_.Generation();
  }
  // Each run is compared with the one before it only, whose placement is settled once a later
  // run exists: the index never has to look back.
  for (std::size_t r = indexed_runs_; r < runs.size(); ++r) {
    if (runs[r].time == RecordTimes::kNoTime) continue;
    const std::optional<std::size_t> previous = PreviousTimed(r);
    if (!previous || !SamePass(*previous, r)) pass_starts_.push_back(static_cast<std::uint32_t>(r));
    // The same comparison of computed x as the chart's, so that no rounding can reorder records
    // inside a stretch.
    if (!stretches_.empty() && stretches_.back().last_run + 1 == r &&
        RunEndX(Place(r - 1, PreviousTimed(r - 1), r)) <= static_cast<double>(runs[r].time) / kMsPerSecond) {
      stretches_.back().last_run = static_cast<std::uint32_t>(r);
    } else {
      stretches_.push_back({static_cast<std::uint32_t>(r), static_cast<std::uint32_t>(r)});
    }
  }
  indexed_runs_ = runs.size();
}

ChartPoints TimeSeries(const RecordStore& store, const TimeAxis& axis, int index,
                       std::int64_t first, std::int64_t last) {
  ChartPoints out;
  first = std::max<std::int64_t>(first, 1);
  last = std::min(last, axis.times().Count());
  std::int64_t timed = 0;
  axis.ForEachRun(first, last, [&](const TimeAxis::Placement& p) {
    if (p.starts_pass || out.starts.empty()) out.starts.push_back(out.x.size());
    ForEachValue(store, index, p.first, p.last, [&](std::int64_t n, double v) {
      out.x.push_back(p.x + static_cast<double>(n - p.first) * p.step);
      out.y.push_back(v);
    });
    timed += p.last - p.first + 1;
  });
  out.left_out = std::max<std::int64_t>(last - first + 1, 0) - timed;
  return out;
}

namespace {

// Records low_key..high_key (record numbers, fractional at the edges) among 1..count, with one
// neighbour on each side so that a line runs on to the edge.
struct RecordRange {
  std::int64_t first = 1, last = 0;  // empty when last < first
  std::int64_t Rows() const { return last - first + 1; }
};

RecordRange VisibleRecords(double low_key, double high_key, std::int64_t count) {
  RecordRange r;
  r.first = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil(low_key)));
  r.last = std::min<std::int64_t>(count, static_cast<std::int64_t>(std::floor(high_key)));
  return r;
}

void AddPoint(ChartPoints& out, double x, double y) {
  out.x.push_back(x);
  out.y.push_back(y);
}

// One bin's points: bars from 0 to the largest value and, where one is negative, down to the
// smallest, at the bin's centre; a line's minimum and maximum at their records, in record order.
void AddBin(const Extremes& e, ChartForm form, double centre, ChartPoints& out) {
  if (form == ChartForm::kBars) {
    // The union of the bars from 0 to each value reaches from min(0, min) to max(0, max).
    if (e.max > 0 || e.min >= 0) AddPoint(out, centre, std::max(0.0, e.max));
    if (e.min < 0) AddPoint(out, centre, e.min);
    return;
  }
  const bool min_first = e.min_n <= e.max_n;
  AddPoint(out, static_cast<double>(min_first ? e.min_n : e.max_n), min_first ? e.min : e.max);
  if (e.min_n != e.max_n) {
    AddPoint(out, static_cast<double>(min_first ? e.max_n : e.min_n), min_first ? e.max : e.min);
  }
}

}  // namespace

ChartPoints BinByRecord(const ValueBlocks& values, std::int64_t count, double low_key,
                        double high_key, int columns, ChartForm form) {
  ChartPoints out;
  count = std::min(count, values.store().RecordCount());
  RecordRange r = VisibleRecords(low_key, high_key, count);
  if (r.Rows() <= 0 || columns <= 0) return out;
  r.first = std::max<std::int64_t>(1, r.first - 1);
  r.last = std::min(count, r.last + 1);
  out.starts.push_back(0);
  if (r.Rows() <= columns) {
    out.y.resize(static_cast<std::size_t>(r.Rows()));
    values.store().ValueColumn(values.index(), r.first, r.last, out.y.data());
    out.x.reserve(out.y.size());
    for (std::int64_t n = r.first; n <= r.last; ++n) out.x.push_back(static_cast<double>(n));
    return out;
  }
  // Bins aligned on multiples of their size, so that panning does not move their borders.
  const std::int64_t size = (r.Rows() + columns - 1) / columns;
  out.bin_rows = static_cast<double>(size);
  const std::int64_t first_bin = (r.first - 1) / size;
  const std::int64_t last_bin = (r.last - 1) / size;
  out.x.reserve(static_cast<std::size_t>(2 * (last_bin - first_bin + 1)));
  out.y.reserve(out.x.capacity());
  for (std::int64_t b = first_bin; b <= last_bin; ++b) {
    const std::int64_t first = b * size + 1;
    const std::int64_t last = std::min(count, first + size - 1);
    const Extremes e = values.Over(first, last);
    const double centre = 0.5 * static_cast<double>(first + last);
    AddBin(e, form, centre, out);
    out.bands.push_back(BandOf(e, centre, 0.5 * static_cast<double>(last - first + 1), 0));
  }
  return out;
}

TimeBins BinByTime(std::span<const ValueBlocks* const> values, const TimeAxis& axis, double x0,
                   double x1, int columns) {
  TimeBins bins;
  bins.points.resize(values.size());
  const TimeWalk walk(axis);
  const Columns geometry(x0, x1, columns);
  std::vector<Binner> binners;
  binners.reserve(values.size());
  for (std::size_t k = 0; k < values.size(); ++k) {
    bins.points[k].left_out = axis.times().UntimedCount();
    binners.emplace_back(*values[k], walk, x0, x1, geometry, bins.points[k]);
  }
  StatsFolder stats(values);
  walk.Walk(x0, x1, &geometry, [&](const TimeStep& step) {
    if (step.kind == TimeStep::kRange) stats.Add(step.first, step.last);
    for (Binner& binner : binners) binner.Take(step);
  });
  for (Binner& binner : binners) binner.Flush();
  bins.stats = stats.Finish();
  return bins;
}

ChartPoints BinByTime(const ValueBlocks& values, const TimeAxis& axis, double x0, double x1,
                      int columns) {
  const ValueBlocks* one[] = {&values};
  return std::move(BinByTime(one, axis, x0, x1, columns).points.front());
}

bool Dense(const ChartPoints& points, int columns) {
  std::int64_t records = 0;
  for (const ColumnBand& band : points.bands) records += band.count;
  return records > 2 * static_cast<std::int64_t>(std::max(columns, 1));
}

ValueStats StatsByRecord(const ValueBlocks& values, std::int64_t first, std::int64_t last) {
  first = std::max<std::int64_t>(first, 1);
  last = std::min(last, values.store().RecordCount());
  return StatsOf(values.Over(first, last));
}

std::vector<ValueStats> StatsByTime(std::span<const ValueBlocks* const> values,
                                    const TimeAxis& axis, double x0, double x1) {
  StatsFolder stats(values);
  TimeWalk(axis).Walk(x0, x1, nullptr,
                      [&](const TimeStep& step) { stats.Add(step.first, step.last); });
  return stats.Finish();
}

ValueStats StatsByTime(const ValueBlocks& values, const TimeAxis& axis, double x0, double x1) {
  const ValueBlocks* one[] = {&values};
  return StatsByTime(one, axis, x0, x1).front();
}

}  // namespace veskar1
