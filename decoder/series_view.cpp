// Chart points and statistics over records or time, read in chunks through ValueColumn.
#include "decoder/series_view.h"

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

// Adds points to polylines, keeping of each pixel column its minimum and maximum in the order
// they occur. Points outside x0..x1 are kept only as the last one before x0 and the first one
// after x1 of each polyline, so the line runs to the chart's edges.
class Binner {
 public:
  Binner(double x0, double x1, int columns, ChartPoints& out)
      : x0_(x0),
        x1_(x1),
        width_(x1 > x0 ? x1 - x0 : 1),
        columns_(std::max(columns, 1)),
        out_(out) {}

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

  void Add(double x, double y) {
    if (past_end_) return;
    if (x < x0_) {
      before_x_ = x, before_y_ = y, has_before_ = true;
      return;
    }
    if (x > x1_) {
      // A polyline wholly after the range draws nothing in it.
      if (!open_ && !bin_ && !has_before_) {
        past_end_ = true;
        return;
      }
      Flush();
      EmitBefore();
      Emit(x, y);
      past_end_ = true;
      return;
    }
    const int column = Column(x);
    if (column != column_ || !bin_) {
      Flush();
      EmitBefore();
      column_ = column;
      bin_ = true;
      min_x_ = max_x_ = x;
      min_y_ = max_y_ = y;
      return;
    }
    if (y < min_y_) min_x_ = x, min_y_ = y;
    if (y > max_y_) max_x_ = x, max_y_ = y;
  }

  void Flush() {
    if (!bin_) return;
    bin_ = false;
    const bool min_first = min_x_ <= max_x_;
    Emit(min_first ? min_x_ : max_x_, min_first ? min_y_ : max_y_);
    if (min_x_ != max_x_ || min_y_ != max_y_) {
      Emit(min_first ? max_x_ : min_x_, min_first ? max_y_ : min_y_);
    }
  }

 private:
  // Multiplied before dividing: a record on a column's first x lands in that column exactly.
  int Column(double x) const {
    return std::min(static_cast<int>((x - x0_) * columns_ / width_), columns_ - 1);
  }
  void EmitBefore() {
    if (!has_before_) return;
    has_before_ = false;
    Emit(before_x_, before_y_);
  }
  void Emit(double x, double y) {
    if (!open_) {
      out_.starts.push_back(out_.x.size());
      open_ = true;
    }
    out_.x.push_back(x);
    out_.y.push_back(y);
  }

  double x0_, x1_, width_;
  int columns_;
  ChartPoints& out_;
  bool open_ = false;      // a polyline is being drawn
  bool past_end_ = false;  // this polyline has left the range at x1
  bool has_before_ = false;
  double before_x_ = 0, before_y_ = 0;
  bool bin_ = false;
  int column_ = 0;
  double min_x_ = 0, min_y_ = 0, max_x_ = 0, max_y_ = 0;
};

// Folds values into a minimum, maximum and sum.
struct StatsSum {
  std::int64_t count = 0;
  double min = 0, max = 0, sum = 0;

  void Add(double v) {
    if (count++ == 0) {
      min = max = v;
    } else {
      min = std::min(min, v);
      max = std::max(max, v);
    }
    sum += v;
  }
  ValueStats Result() const {
    ValueStats stats;
    if (count == 0) return stats;
    stats.count = count;
    stats.min = min;
    stats.max = max;
    stats.mean = sum / static_cast<double>(count);
    return stats;
  }
};

double RunEndX(const TimeAxis::Placement& p) {
  return p.x + static_cast<double>(p.last - p.first) * p.step;
}

// Calls f(x, value) for the records of a run whose x is within x0..x1.
template <typename F>
void ForEachPointIn(const RecordStore& store, int index, const TimeAxis::Placement& p, double x0,
                    double x1, F&& f) {
  if (p.x > x1 || RunEndX(p) < x0) return;
  ForEachValue(store, index, p.first, p.last, [&](std::int64_t n, double v) {
    const double x = p.x + static_cast<double>(n - p.first) * p.step;
    if (x >= x0 && x <= x1) f(x, v);
  });
}

}  // namespace

bool TimeAxis::SamePass(std::size_t earlier, std::size_t later) const {
  const std::int64_t gap = times_.Runs()[later].time - times_.Runs()[earlier].time;
  return gap >= 0 && gap <= gap_ms_;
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

ChartPoints BinByRecord(const RecordStore& store, int index, std::int64_t first, std::int64_t last,
                        int columns) {
  ChartPoints out;
  first = std::max<std::int64_t>(first, 1);
  last = std::min(last, store.RecordCount());
  if (first > last) return out;
  // Each column covers an equal share of first..last + 1, so the last record has a full column.
  Binner binner(static_cast<double>(first), static_cast<double>(last + 1), columns, out);
  ForEachValue(store, index, first, last,
               [&](std::int64_t n, double v) { binner.Add(static_cast<double>(n), v); });
  binner.Flush();
  return out;
}

ChartPoints BinByTime(const RecordStore& store, const TimeAxis& axis, int index, double x0,
                      double x1, int columns) {
  ChartPoints out;
  out.left_out = axis.times().UntimedCount();
  Binner binner(x0, x1, columns, out);
  axis.ForEachRun(1, axis.times().Count(), [&](const TimeAxis::Placement& p) {
    if (p.starts_pass) binner.Break(p.x);
    // Runs wholly outside the range give only the point nearest to it.
    if (RunEndX(p) < x0) return binner.Add(RunEndX(p), store.Value(p.last, index));
    if (p.x > x1) return binner.Add(p.x, store.Value(p.first, index));
    ForEachValue(store, index, p.first, p.last, [&](std::int64_t n, double v) {
      binner.Add(p.x + static_cast<double>(n - p.first) * p.step, v);
    });
  });
  binner.Flush();
  return out;
}

ValueStats StatsByRecord(const RecordStore& store, int index, std::int64_t first,
                         std::int64_t last) {
  StatsSum sum;
  ForEachValue(store, index, std::max<std::int64_t>(first, 1), std::min(last, store.RecordCount()),
               [&](std::int64_t, double v) { sum.Add(v); });
  return sum.Result();
}

ValueStats StatsByTime(const RecordStore& store, const TimeAxis& axis, int index, double x0,
                       double x1) {
  StatsSum sum;
  axis.ForEachRun(1, axis.times().Count(), [&](const TimeAxis::Placement& p) {
    ForEachPointIn(store, index, p, x0, x1, [&](double, double v) { sum.Add(v); });
  });
  return sum.Result();
}

}  // namespace veskar1
