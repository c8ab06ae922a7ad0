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

// The first k in 0..size (size: none) whose record's x satisfies pred, a test that turns from
// false to true along the run; looked for from where guess_x would fall.
template <typename Pred>
std::int64_t FirstK(const TimeAxis::Placement& p, double guess_x, Pred pred) {
  const std::int64_t size = p.last - p.first + 1;
  std::int64_t k = 0;
  if (p.step > 0) {
    const double at = std::ceil((guess_x - p.x) / p.step);
    k = static_cast<std::int64_t>(std::clamp(at, 0.0, static_cast<double>(size)));
  }
  while (k > 0 && pred(XAt(p, k - 1))) --k;
  while (k < size && !pred(XAt(p, k))) ++k;
  return k;
}

// The records of a run with x in x0..x1, as the k range [k0, k1).
std::pair<std::int64_t, std::int64_t> InRange(const TimeAxis::Placement& p, double x0, double x1) {
  const std::int64_t size = p.last - p.first + 1;
  const std::int64_t k0 = p.x >= x0 ? 0 : FirstK(p, x0, [&](double x) { return x >= x0; });
  const std::int64_t k1 = RunEndX(p) <= x1 ? size : FirstK(p, x1, [&](double x) { return x > x1; });
  return {k0, std::max(k0, k1)};
}

ColumnBand BandOf(const Extremes& e, double x, double half_width, std::size_t polyline) {
  return {x, half_width, e.min, e.max, e.sum / static_cast<double>(e.count), e.count, polyline};
}

// Builds polylines of the time axis from ranges of records, keeping of each pixel column its
// minimum and maximum in the order of x. Ranges of one column are summarised through the value
// blocks, so a column of a million records costs about as much as one of a hundred. Points
// outside x0..x1 are kept only as the last one before x0 and the first one after x1 of each
// polyline, so the line runs to the chart's edges.
class Binner {
 public:
  Binner(const ValueBlocks& values, const TimeAxis& axis, double x0, double x1, int columns,
         ChartPoints& out)
      : values_(values),
        axis_(axis),
        x0_(x0),
        x1_(x1),
        width_(x1 > x0 ? x1 - x0 : 1),
        columns_(std::max(columns, 1)),
        out_(out) {}

  // Multiplied before dividing: a record on a column's first x lands in that column exactly.
  int Column(double x) const {
    return std::min(static_cast<int>((x - x0_) * columns_ / width_), columns_ - 1);
  }
  double ColumnEnd(int column) const { return x0_ + width_ * (column + 1) / columns_; }

  // The next point, at next_x, begins a new pass: a new polyline, unless it falls in the column
  // being filled, where a gap narrower than a column could not be seen anyway. Many passes in
  // one column thus still give two points.
  void Break(double next_x) {
    if (bin_ && next_x >= x0_ && next_x <= x1_ && Column(next_x) == column_) return;
    Flush();
    has_before_ = false;
    past_end_ = false;
    open_ = false;
  }

  // Records first..last, all with x in column `column` of x0..x1.
  void AddRange(int column, std::int64_t first, std::int64_t last) {
    if (past_end_) return;
    if (bin_ && column == column_) {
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
    const double centre = x0_ + width_ * (column_ + 0.5) / columns_;
    out_.bands.push_back(BandOf(e, centre, 0.5 * width_ / columns_, out_.starts.size() - 1));
  }

 private:
  double X(std::int64_t n) const { return axis_.RecordX(n).value_or(0); }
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
  const TimeAxis& axis_;
  double x0_, x1_, width_;
  int columns_;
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

std::int64_t TimeAxis::NearestRecord(double x) const {
  std::int64_t best = 0;
  double best_distance = 0;
  ForEachRun(1, times_.Count(), [&](const Placement& p) {
    const double span = static_cast<double>(p.last - p.first);
    // Halfway between two records of a run, the earlier one.
    const double k = p.step > 0 ? std::clamp(std::ceil((x - p.x) / p.step - 0.5), 0.0, span) : 0;
    const double distance = std::fabs(p.x + k * p.step - x);
    if (best == 0 || distance < best_distance) {
      best = p.first + static_cast<std::int64_t>(k);
      best_distance = distance;
    }
  });
  return best;
}

std::optional<std::pair<double, double>> TimeAxis::Extent() const {
  std::optional<std::pair<double, double>> extent;
  ForEachRun(1, times_.Count(), [&](const Placement& p) {
    if (!extent) extent.emplace(p.x, RunEndX(p));
    extent->first = std::min(extent->first, p.x);
    extent->second = std::max(extent->second, RunEndX(p));
  });
  return extent;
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

ChartPoints BinByTime(const ValueBlocks& values, const TimeAxis& axis, double x0, double x1,
                      int columns) {
  ChartPoints out;
  out.left_out = axis.times().UntimedCount();
  Binner binner(values, axis, x0, x1, columns, out);
  axis.ForEachRun(1, axis.times().Count(), [&](const TimeAxis::Placement& p) {
    if (p.starts_pass) binner.Break(p.x);
    const auto [k0, k1] = InRange(p, x0, x1);
    if (k0 > 0) binner.AddOutside(XAt(p, k0 - 1), p.first + k0 - 1);
    for (std::int64_t k = k0; k < k1;) {
      const int column = binner.Column(XAt(p, k));
      const std::int64_t end = column == binner.Column(XAt(p, k1 - 1))
                                   ? k1
                                   : FirstK(p, binner.ColumnEnd(column),
                                            [&](double x) { return binner.Column(x) > column; });
      binner.AddRange(column, p.first + k, p.first + std::min(end, k1) - 1);
      k = std::min(end, k1);
    }
    if (k1 <= p.last - p.first) binner.AddOutside(XAt(p, k1), p.first + k1);
  });
  binner.Flush();
  return out;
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

ValueStats StatsByTime(const ValueBlocks& values, const TimeAxis& axis, double x0, double x1) {
  // Neighbouring runs in range make one range of records, summarised at once.
  Extremes all;
  std::int64_t from = 0, to = -1;
  axis.ForEachRun(1, axis.times().Count(), [&](const TimeAxis::Placement& p) {
    const auto [k0, k1] = InRange(p, x0, x1);
    if (k0 == k1) return;
    if (p.first + k0 != to + 1) {
      Merge(all, values.Over(from, to));
      from = p.first + k0;
    }
    to = p.first + k1 - 1;
  });
  Merge(all, values.Over(from, to));
  return StatsOf(all);
}

}  // namespace veskar1
